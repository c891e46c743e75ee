import { useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { toast, errorText } from '../notifications/toast';
import type { EditableConfig } from './types';
import type { TableText } from './tableTexts';
import { field } from './rowPipeline';

interface Props<R> {
  row: R;
  fieldKey: string;
  editable: EditableConfig<R>;
  content: ReactNode;
  invalidate: () => Promise<void>;
  text: TableText;
}

function valueText(v: unknown): string {
  return v === null || v === undefined ? '' : String(v);
}

/** A cell that turns into a small input on click; Enter or leaving saves, Escape cancels. */
export function EditableCell<R extends object>({
  row,
  fieldKey,
  editable,
  content,
  invalidate,
  text,
}: Props<R>) {
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState('');
  const [saving, setSaving] = useState(false);
  const original = useRef('');
  const busy = useRef(false);
  // Escape closes without saving, also when the input's removal is reported as a blur.
  const cancelled = useRef(false);

  const open = () => {
    const v = editable.getValue ? editable.getValue(row) : field(row, fieldKey);
    original.current = valueText(v);
    cancelled.current = false;
    setDraft(original.current);
    setEditing(true);
  };

  const save = async () => {
    if (busy.current || cancelled.current) return;
    if (draft === original.current) {
      setEditing(false);
      return;
    }
    busy.current = true;
    setSaving(true);
    try {
      await editable.onSave(row, draft);
      setEditing(false);
      void invalidate();
    } catch (error) {
      toast.error(text('saveFailed', { error: errorText(error) }));
    } finally {
      busy.current = false;
      setSaving(false);
    }
  };

  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      void save();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      cancelled.current = true;
      setDraft(original.current);
      setEditing(false);
    }
  };

  if (!editing)
    return (
      <span
        className="ads-editable"
        role="button"
        tabIndex={0}
        title={text('clickEdit')}
        onClick={open}
        onKeyDown={(e) => {
          if (e.key === 'Enter' || e.key === ' ') {
            e.preventDefault();
            open();
          }
        }}
      >
        {content}
      </span>
    );

  const kind = editable.kind === 'number' || editable.kind === 'date' ? editable.kind : 'text';
  return (
    <input
      className="ads-inline-input"
      type={kind}
      step={kind === 'number' ? 'any' : undefined}
      autoFocus
      value={draft}
      disabled={saving}
      aria-busy={saving}
      onChange={(e) => setDraft(e.target.value)}
      onKeyDown={onKey}
      onBlur={() => void save()}
    />
  );
}
