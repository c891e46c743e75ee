// The strip of open workspace tabs.
import { IconX } from '@tabler/icons-react';
import type { KeyboardEvent } from 'react';
import { useWorkspace } from '../workspace/WorkspaceProvider';

export function TabStrip() {
  const { tabs, activeId, activateTab, closeTab } = useWorkspace();
  const onKey = (e: KeyboardEvent, id: string) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      activateTab(id);
    }
  };
  return (
    <div
      role="tablist"
      aria-label="打开的功能页"
      className="talvex-tabstrip"
      data-testid="tab-strip"
    >
      {tabs.map((tab) => {
        const active = tab.id === activeId;
        return (
          <div
            key={tab.id}
            role="tab"
            tabIndex={active ? 0 : -1}
            aria-selected={active}
            aria-controls={`workspace-panel-${tab.id}`}
            className="talvex-tab"
            title={tab.title}
            data-tab-path={tab.path}
            onClick={() => activateTab(tab.id)}
            onKeyDown={(e) => onKey(e, tab.id)}
          >
            <span className="talvex-tab-title">{tab.title}</span>
            <button
              type="button"
              className="talvex-tab-close"
              aria-label={`关闭 ${tab.title}`}
              onClick={(e) => {
                e.stopPropagation();
                closeTab(tab.id);
              }}
            >
              <IconX size={12} />
            </button>
          </div>
        );
      })}
    </div>
  );
}
