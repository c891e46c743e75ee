// Built-in texts of the resource table, addressed as `common` keys under `resourceList`; the
// resources do not define them, so the text of the user's language shows (English for "en*",
// Chinese otherwise).
import { useCallback } from 'react';
import { useTranslation } from 'react-i18next';

const EN = {
  saveFailed: 'Save failed: {{error}}',
  clickEdit: 'Click to edit',
  required: '{{field}} is required',
  creating: 'Creating…',
  created: 'Created',
  failed: 'Failed: {{error}}',
  actionFailed: 'Action failed: {{error}}',
  loadFailed: 'Load failed: {{error}}',
  search: 'Search',
  all: 'All',
  columns: 'Columns',
  columnSettings: 'Visible columns',
  new: 'New',
  selected: '{{count}} selected',
  clearSelection: 'Clear selection',
  actions: 'Actions',
  empty: 'No data',
  newTitle: 'New {{title}}',
  cancel: 'Cancel',
  create: 'Create',
};

type TextKey = keyof typeof EN;

const ZH: Record<TextKey, string> = {
  saveFailed: '保存失败: {{error}}',
  clickEdit: '点击编辑',
  required: '{{field}} 必填',
  creating: '创建中...',
  created: '已创建',
  failed: '失败: {{error}}',
  actionFailed: '操作失败: {{error}}',
  loadFailed: '加载失败: {{error}}',
  search: '搜索',
  all: '全部',
  columns: '列',
  columnSettings: '列显示设置',
  new: '新建',
  selected: '已选 {{count}} 项',
  clearSelection: '取消选择',
  actions: '操作',
  empty: '暂无数据',
  newTitle: '新建 {{title}}',
  cancel: '取消',
  create: '创建',
};

export const TABLE_TEXTS = { en: EN, zh: ZH };

function fill(template: string, vars: Record<string, unknown> = {}) {
  return template.replace(/\{\{(\w+)\}\}/g, (_, name: string) =>
    vars[name] === undefined ? '' : String(vars[name]),
  );
}

export type TableText = (key: TextKey, vars?: Record<string, unknown>) => string;

export function useTableTexts(): TableText {
  const { t, i18n } = useTranslation('common');
  const lang = (i18n?.resolvedLanguage ?? i18n?.language ?? '').toLowerCase().startsWith('en')
    ? 'en'
    : 'zh';
  return useCallback<TableText>(
    (key, vars) => {
      const builtin = TABLE_TEXTS[lang][key];
      const fullKey = `resourceList.${key}`;
      // A resource that defines the key wins; otherwise the built-in text, filled here so that
      // values are inserted without escaping.
      const exists = i18n?.exists?.(fullKey, { ns: 'common' });
      return exists
        ? String(t(fullKey, { ...vars, interpolation: { escapeValue: false } }))
        : fill(builtin, vars);
    },
    [lang, t, i18n],
  );
}
