// The configurable list of the campaign pages: whole-list load through the query cache, then search,
// sort and paging on the client (see rowPipeline), selection with bulk actions, a column chooser,
// in-place edits and a generated create form. Only the rows of the current page (or the rows in view
// for unpaged lists) are rendered.
import {
  Button,
  Center,
  Checkbox,
  Group,
  Loader,
  Menu,
  Pagination,
  Select,
  Text,
  TextInput,
  Title,
  UnstyledButton,
} from '@mantine/core';
import {
  IconArrowDown,
  IconArrowUp,
  IconColumns3,
  IconPlus,
  IconSearch,
  IconSelector,
} from '@tabler/icons-react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useVirtualizer } from '@tanstack/react-virtual';
import {
  Fragment,
  memo,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from 'react';
import { errorText, toast } from '../notifications/toast';
import { colPrefsKey, useHiddenColumns } from './columnPrefs';
import { CreateFormModal } from './CreateFormModal';
import { EditableCell } from './EditableCell';
import {
  field,
  filterPositions,
  isActiveSearch,
  pageWindow,
  RowIndex,
  type SearchIndex,
  type SortDirection,
} from './rowPipeline';
import { useTableTexts, type TableText } from './tableTexts';
import type { ColumnConfig, ResourceTableConfig } from './types';
import '@mantine/core/styles/UnstyledButton.css';
import '@mantine/core/styles/Center.css';
import '@mantine/core/styles/Group.css';
import '@mantine/core/styles/Text.css';
import '@mantine/core/styles/Title.css';
import '@mantine/core/styles/InlineInput.css';
import '@mantine/core/styles/Checkbox.css';
import '@mantine/core/styles/Loader.css';
import '@mantine/core/styles/Button.css';
import '@mantine/core/styles/Input.css';
import '@mantine/core/styles/Popover.css';
import '@mantine/core/styles/ScrollArea.css';
import '@mantine/core/styles/Combobox.css';
import '@mantine/core/styles/Menu.css';
import '@mantine/core/styles/Pagination.css';
import '../page/page.css';

type Selection = Set<unknown> | 'all';

/** Lists longer than this get their search texts and sort orders prepared in idle time. */
const WARM_THRESHOLD = 2000;
const NO_SEARCH: SearchIndex = { texts: [] };

type Idle = (cb: () => void) => number;
const requestIdle: Idle = (cb) =>
  typeof window !== 'undefined' && 'requestIdleCallback' in window
    ? window.requestIdleCallback(() => cb(), { timeout: 2000 })
    : (setTimeout(cb, 16) as unknown as number);
const cancelIdle = (id: number) =>
  typeof window !== 'undefined' && 'cancelIdleCallback' in window
    ? window.cancelIdleCallback(id)
    : clearTimeout(id);

/** Above this many shown rows an unpaged table renders only the rows in view. */
const VIRTUAL_THRESHOLD = 200;
const ROW_HEIGHT = 41;

function cellContent<R>(row: R, col: ColumnConfig<R>): ReactNode {
  if (col.render) return col.render(row);
  const v = field(row as object, col.key);
  return v === null || v === undefined ? '-' : String(v);
}

interface RowViewProps<R> {
  row: R;
  columns: readonly ColumnConfig<R>[];
  selectable: boolean;
  selected: boolean;
  onToggle: (id: unknown, checked: boolean) => void;
  rowActions?: ResourceTableConfig<R & { id?: unknown }>['rowActions'];
  invalidate: () => Promise<void>;
  text: TableText;
  height?: number;
}

function RowViewInner<R extends { id?: unknown }>({
  row,
  columns,
  selectable,
  selected,
  onToggle,
  rowActions,
  invalidate,
  text,
  height,
}: RowViewProps<R>) {
  // Plain elements: a page of rows renders hundreds of cells, and kit components per cell cost.
  // Rows are keyed by their slot on the page, so turning a page updates cells in place; the content
  // of each cell is keyed by the row, so no state (an open editor, a menu) moves to another row.
  const rowKey = String(row.id);
  return (
    <tr
      data-selected={selected || undefined}
      data-row-id={rowKey}
      style={height ? { height } : undefined}
    >
      {selectable && (
        <td className="ads-cell-check">
          <input
            type="checkbox"
            aria-label={rowKey}
            checked={selected}
            onChange={(e) => onToggle(row.id, e.currentTarget.checked)}
          />
        </td>
      )}
      {columns.map((col) => {
        const editable = col.editable && !col.editable.isDisabled?.(row) ? col.editable : null;
        return (
          <td key={col.key} data-col={col.key}>
            <Fragment key={rowKey}>
              {editable ? (
                <EditableCell
                  row={row}
                  fieldKey={col.key}
                  editable={editable}
                  content={cellContent(row, col)}
                  invalidate={invalidate}
                  text={text}
                />
              ) : (
                cellContent(row, col)
              )}
            </Fragment>
          </td>
        );
      })}
      {rowActions && (
        <td className="ads-cell-actions">
          <Fragment key={rowKey}>{rowActions(row, { invalidate })}</Fragment>
        </td>
      )}
    </tr>
  );
}

const RowView = memo(RowViewInner) as typeof RowViewInner;

export function ResourceTable<R extends { id?: unknown }>({
  config,
}: {
  config: ResourceTableConfig<R>;
}) {
  const text = useTableTexts();
  const queryClient = useQueryClient();
  const {
    title,
    queryKey,
    list,
    columns,
    searchKeys,
    filters,
    toolbar,
    columnPrefs,
    createForm,
    selectionMode = 'none',
    bulkActions,
    rowActions,
    sortable,
    pagination,
    emptyContent,
  } = config;

  const [search, setSearch] = useState('');
  const [filterValues, setFilterValues] = useState<[string, string][]>([]);
  const [sort, setSort] = useState<{ key: string; dir: SortDirection } | null>(null);
  const [page, setPage] = useState(1);
  const [selection, setSelection] = useState<Selection>(() => new Set());
  const [createOpen, setCreateOpen] = useState(false);
  const [hidden, setHidden] = useHiddenColumns(colPrefsKey(queryKey));

  // Filters with a row field apply to the loaded rows; the others go to the list.
  const { activeFilters, localFilters } = useMemo(() => {
    const server: Record<string, string> = {};
    const local: [string, string][] = [];
    for (const [k, v] of filterValues) {
      if (v === '') continue;
      const fieldKey = filters?.find((f) => f.key === k)?.field;
      if (fieldKey) local.push([fieldKey, v]);
      else server[k] = v;
    }
    return { activeFilters: server, localFilters: local };
  }, [filterValues, filters]);
  const hasFilters = Object.keys(activeFilters).length > 0;

  const query = useQuery({
    queryKey: [...queryKey, activeFilters],
    queryFn: () => list(hasFilters ? activeFilters : undefined),
  });
  const loadedRows = useMemo<R[]>(
    () => (Array.isArray(query.data) ? query.data : []),
    [query.data],
  );
  const localFiltersText = JSON.stringify(localFilters);
  // The rows as a list with these filters would have answered, in loaded order: selection, search
  // and sort see nothing else.
  const rows = useMemo<R[]>(() => {
    const wanted = JSON.parse(localFiltersText) as [string, string][];
    if (wanted.length === 0) return loadedRows;
    return loadedRows.filter((r) => wanted.every(([k, v]) => field(r, k) === v));
  }, [loadedRows, localFiltersText]);

  const queryKeyText = JSON.stringify(queryKey);
  const invalidate = useCallback(
    () => queryClient.invalidateQueries({ queryKey: JSON.parse(queryKeyText) as unknown[] }),
    [queryClient, queryKeyText],
  );

  const searchKeyList = searchKeys ?? [];
  const searchKeysText = searchKeyList.join('\u0000');
  const rowIndex = useMemo(
    () => new RowIndex(rows, searchKeysText ? searchKeysText.split('\u0000') : []),
    [rows, searchKeysText],
  );
  const sortable_ = Boolean(sortable);
  const sortKeysText = sortable_
    ? columns
        .filter((c) => c.sortable !== false)
        .map((c) => c.key)
        .join('\u0000')
    : '';

  // Long lists: prepare search texts and ascending orders while the user reads the first page.
  useEffect(() => {
    if (rowIndex.rows.length < WARM_THRESHOLD) return;
    const work = rowIndex.warmups(sortKeysText ? sortKeysText.split('\u0000') : []);
    let handle = 0;
    const next = () => {
      const item = work.shift();
      if (!item) return;
      item();
      handle = requestIdle(next);
    };
    handle = requestIdle(next);
    return () => cancelIdle(handle);
  }, [rowIndex, sortKeysText]);

  const order = useMemo(
    () => (sortable_ && sort ? rowIndex.order(sort.key, sort.dir) : null),
    [rowIndex, sort, sortable_],
  );
  const searchText = searchKeysText ? search : '';
  const positions = useMemo(
    () =>
      filterPositions(
        isActiveSearch(searchText) ? rowIndex.searchIndex() : NO_SEARCH,
        rowIndex.rows.length,
        searchText,
        order,
      ),
    [rowIndex, searchText, order],
  );
  const win = pageWindow(positions.length, page, pagination?.pageSize);

  const visibleColumns = useMemo(
    () => (columnPrefs ? columns.filter((c) => !hidden.includes(c.key)) : columns),
    [columns, hidden, columnPrefs],
  );

  const selectable = selectionMode === 'multiple';
  const selectedCount = selection === 'all' ? rows.length : selection.size;
  const allChecked = rows.length > 0 && (selection === 'all' || selection.size === rows.length);
  const someChecked = !allChecked && selectedCount > 0;

  const onToggle = useCallback(
    (id: unknown, checked: boolean) =>
      setSelection((prev) => {
        const next = new Set(prev === 'all' ? rows.map((r) => r.id) : prev);
        if (checked) next.add(id);
        else next.delete(id);
        return next;
      }),
    [rows],
  );

  const selectedRows = (): R[] =>
    selection === 'all' ? rows.slice() : rows.filter((r) => selection.has(r.id));

  const runBulk = async (onAction: (rows: R[]) => unknown) => {
    try {
      await onAction(selectedRows());
      setSelection(new Set());
      void invalidate();
    } catch (error) {
      toast.error(text('actionFailed', { error: errorText(error) }));
    }
  };

  const toggleSort = (key: string) => {
    setSort((prev) =>
      !prev || prev.key !== key
        ? { key, dir: 'asc' }
        : prev.dir === 'asc'
          ? { key, dir: 'desc' }
          : null,
    );
  };

  const setFilter = (key: string, value: string) => {
    setFilterValues((prev) => {
      const rest = prev.filter(([k]) => k !== key);
      const idx = prev.findIndex(([k]) => k === key);
      if (value === '') return rest;
      if (idx < 0) return [...prev, [key, value]];
      const next = prev.slice();
      next[idx] = [key, value];
      return next;
    });
    setPage(1);
  };

  // Unpaged long lists render only the rows in view.
  const scrollRef = useRef<HTMLDivElement>(null);
  const shownCount = win.end - win.start;
  const virtual = !pagination && shownCount > VIRTUAL_THRESHOLD;
  const virtualizer = useVirtualizer({
    count: virtual ? shownCount : 0,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 12,
  });

  if (query.isError)
    return (
      <div className="ads-load-failed" role="alert">
        {text('loadFailed', { error: errorText(query.error) })}
      </div>
    );

  const colSpan = visibleColumns.length + (selectable ? 1 : 0) + (rowActions ? 1 : 0);
  const renderRow = (pos: number, height?: number) => {
    const row = rows[positions[pos]];
    return (
      <RowView
        key={pos - win.start}
        row={row}
        columns={visibleColumns}
        selectable={selectable}
        selected={selection === 'all' || selection.has(row.id)}
        onToggle={onToggle}
        rowActions={rowActions}
        invalidate={invalidate}
        text={text}
        height={height}
      />
    );
  };

  let body: ReactNode;
  if (query.isPending) body = null;
  else if (shownCount === 0)
    body = (
      <tr>
        <td colSpan={colSpan}>
          <div className="ads-table-empty">{emptyContent ?? text('empty')}</div>
        </td>
      </tr>
    );
  else if (virtual) {
    const items = virtualizer.getVirtualItems();
    const top = items.length ? items[0].start : 0;
    const bottom = items.length ? virtualizer.getTotalSize() - items[items.length - 1].end : 0;
    body = (
      <>
        {top > 0 && <tr aria-hidden style={{ height: top }} />}
        {items.map((it) => renderRow(win.start + it.index, ROW_HEIGHT))}
        {bottom > 0 && <tr aria-hidden style={{ height: bottom }} />}
      </>
    );
  } else {
    const out: ReactNode[] = [];
    for (let p = win.start; p < win.end; p++) out.push(renderRow(p));
    body = out;
  }

  const hasCommandBar =
    searchKeyList.length > 0 || filters?.length || toolbar || columnPrefs || createForm;

  return (
    <div className="ads-resource-table">
      {(title || hasCommandBar) && (
        <div className="ads-page-heading ads-table-heading">
          {title ? (
            <Title order={3} className="ads-table-title">
              {title}
            </Title>
          ) : (
            <span />
          )}
          <div className="ads-command-bar">
            {searchKeyList.length > 0 && (
              <TextInput
                className="ads-search"
                size="xs"
                leftSection={<IconSearch size={14} />}
                placeholder={text('search')}
                aria-label={text('search')}
                value={search}
                onChange={(e) => {
                  setSearch(e.currentTarget.value);
                  setPage(1);
                }}
              />
            )}
            {filters?.map((f) => (
              <Select
                key={f.key}
                className="ads-filter"
                size="xs"
                placeholder={f.label}
                aria-label={f.label}
                data={[
                  { value: '\u0000all', label: text('all') },
                  ...f.options.map((o) => ({ value: o.value, label: o.label })),
                ]}
                value={filterValues.find(([k]) => k === f.key)?.[1] ?? null}
                onChange={(v) => setFilter(f.key, !v || v === '\u0000all' ? '' : v)}
                allowDeselect={false}
              />
            ))}
            {toolbar?.()}
            {columnPrefs && (
              <Menu closeOnItemClick={false} position="bottom-end" withinPortal>
                <Menu.Target>
                  <Button size="xs" variant="default" leftSection={<IconColumns3 size={14} />}>
                    {text('columns')}
                  </Button>
                </Menu.Target>
                <Menu.Dropdown aria-label={text('columnSettings')}>
                  <Menu.Label>{text('columnSettings')}</Menu.Label>
                  <Menu.Item onClick={() => setHidden([])}>{text('all')}</Menu.Item>
                  {columns.map((c) => {
                    const visible = !hidden.includes(c.key);
                    return (
                      <Menu.Item
                        key={c.key}
                        aria-checked={visible}
                        leftSection={
                          <Checkbox size="xs" checked={visible} readOnly tabIndex={-1} />
                        }
                        onClick={() => {
                          const hiddenNow = columns
                            .filter((x) => (x.key === c.key ? visible : hidden.includes(x.key)))
                            .map((x) => x.key);
                          setHidden(hiddenNow);
                        }}
                      >
                        {c.label}
                      </Menu.Item>
                    );
                  })}
                </Menu.Dropdown>
              </Menu>
            )}
            {createForm && (
              <Button
                size="xs"
                leftSection={<IconPlus size={14} />}
                onClick={() => setCreateOpen(true)}
              >
                {createForm.buttonLabel ?? text('new')}
              </Button>
            )}
          </div>
        </div>
      )}

      {selectable && selectedCount > 0 && bulkActions && bulkActions.length > 0 && (
        <Group className="ads-bulk-bar" gap="xs">
          <Text size="sm" fw={500}>
            {text('selected', { count: selectedCount })}
          </Text>
          {bulkActions.map((a) => (
            <Button
              key={a.key}
              size="xs"
              color={a.color}
              leftSection={a.icon}
              onClick={() => void runBulk(a.onAction)}
            >
              {a.label}
            </Button>
          ))}
          <Button size="xs" variant="subtle" ml="auto" onClick={() => setSelection(new Set())}>
            {text('clearSelection')}
          </Button>
        </Group>
      )}

      {query.isPending ? (
        <Center py="xl">
          <Loader size="sm" />
        </Center>
      ) : (
        <div
          className="ads-table-surface"
          ref={scrollRef}
          style={virtual ? { maxHeight: '70vh', overflowY: 'auto' } : undefined}
        >
          <table className="ads-table" data-sticky={virtual || undefined}>
            <thead>
              <tr>
                {selectable && (
                  <th className="ads-cell-check">
                    <input
                      type="checkbox"
                      aria-label={text('all')}
                      checked={allChecked}
                      ref={(el) => {
                        if (el) el.indeterminate = someChecked;
                      }}
                      onChange={(e) => setSelection(e.currentTarget.checked ? 'all' : new Set())}
                    />
                  </th>
                )}
                {visibleColumns.map((col) => {
                  const canSort = sortable_ && col.sortable !== false;
                  const dir = sort && sort.key === col.key ? sort.dir : null;
                  return (
                    <th
                      key={col.key}
                      style={col.width !== undefined ? { width: col.width } : undefined}
                      aria-sort={
                        dir === 'asc' ? 'ascending' : dir === 'desc' ? 'descending' : undefined
                      }
                    >
                      {canSort ? (
                        <UnstyledButton
                          className="ads-sort-button"
                          onClick={() => toggleSort(col.key)}
                        >
                          {col.label}
                          {dir === 'asc' ? (
                            <IconArrowUp size={12} />
                          ) : dir === 'desc' ? (
                            <IconArrowDown size={12} />
                          ) : (
                            <IconSelector size={12} opacity={0.4} />
                          )}
                        </UnstyledButton>
                      ) : (
                        col.label
                      )}
                    </th>
                  );
                })}
                {rowActions && <th>{text('actions')}</th>}
              </tr>
            </thead>
            <tbody>{body}</tbody>
          </table>
        </div>
      )}

      {pagination && win.pageCount > 1 && (
        <Group justify="flex-end" className="ads-table-pager">
          <Pagination
            size="sm"
            total={win.pageCount}
            value={win.page}
            onChange={setPage}
            withControls
            siblings={1}
          />
        </Group>
      )}

      {createForm && (
        <CreateFormModal
          opened={createOpen}
          onClose={() => setCreateOpen(false)}
          title={text('newTitle', { title: typeof title === 'string' ? title : '' })}
          form={createForm}
          text={text}
          invalidate={invalidate}
        />
      )}
    </div>
  );
}
