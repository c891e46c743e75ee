import type { ReactNode } from 'react';

export interface EditableConfig<R> {
  /** "number" or "date"; anything else edits as text. */
  kind?: string;
  getValue?: (row: R) => unknown;
  isDisabled?: (row: R) => boolean;
  onSave: (row: R, text: string) => unknown;
}

export interface ColumnConfig<R> {
  /** Row field shown (and sorted by) in this column. */
  key: string;
  label: ReactNode;
  width?: number | string;
  /** False excludes the column from header sorting. */
  sortable?: boolean;
  render?: (row: R) => ReactNode;
  editable?: EditableConfig<R>;
}

export interface FilterOption {
  value: string;
  label: string;
}

export interface FilterConfig {
  key: string;
  label: string;
  options: readonly FilterOption[];
  /**
   * Row field that must equal the chosen value: the loaded rows are filtered in place instead of
   * being asked for again. Without it the value is passed to `list`.
   */
  field?: string;
}

export type FormFieldKind = 'text' | 'number' | 'date' | 'select' | 'checkbox' | 'textarea';

export interface FormFieldConfig {
  key: string;
  label: string;
  kind?: FormFieldKind;
  required?: boolean;
  default?: unknown;
  options?: readonly FilterOption[];
  /** A select that filters its options while typing and accepts only listed values. */
  searchable?: boolean;
  /** Spans both columns of the form grid. */
  full?: boolean;
  placeholder?: string;
}

export interface CreateFormConfig {
  fields: readonly FormFieldConfig[];
  create: (values: Record<string, unknown>) => Promise<unknown> | unknown;
  buttonLabel?: string;
}

export interface BulkActionConfig<R> {
  key: string;
  label: ReactNode;
  color?: string;
  icon?: ReactNode;
  onAction: (rows: R[]) => Promise<unknown> | unknown;
}

export interface RowActionHelpers {
  /** Refetches every query whose key begins with the table's query key. */
  invalidate: () => Promise<void>;
}

export interface ResourceTableConfig<R extends { id?: unknown }> {
  title?: ReactNode;
  queryKey: readonly unknown[];
  list: (filters?: Record<string, string>) => Promise<R[]>;
  columns: readonly ColumnConfig<R>[];
  searchKeys?: readonly string[];
  filters?: readonly FilterConfig[];
  toolbar?: () => ReactNode;
  columnPrefs?: boolean;
  createForm?: CreateFormConfig;
  selectionMode?: 'none' | 'multiple';
  bulkActions?: readonly BulkActionConfig<R>[];
  rowActions?: (row: R, helpers: RowActionHelpers) => ReactNode;
  sortable?: boolean;
  pagination?: { pageSize: number };
  emptyContent?: ReactNode;
}
