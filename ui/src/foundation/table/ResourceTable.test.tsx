import { act, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { ResourceTable } from './ResourceTable';
import { makeProviders, renderWithProviders, Providers } from './testRender';
import type { ResourceTableConfig } from './types';

// The suite shares a busy machine: give asynchronous queries room before they fail.
configure({ asyncUtilTimeout: 5000 });

interface Campaign {
  id: string;
  campaignName: string;
  state: string;
  bid?: number;
}

const make = (n: number): Campaign[] =>
  Array.from({ length: n }, (_, i) => ({
    id: `c${i + 1}`,
    campaignName: i % 3 === 0 ? `Bid campaign ${i + 1}` : `Other ${i + 1}`,
    state: i % 2 ? 'paused' : 'enabled',
    bid: i + 1,
  }));

function config(
  over: Partial<ResourceTableConfig<Campaign>> & { rows?: () => Campaign[] },
): ResourceTableConfig<Campaign> {
  const rows = over.rows ?? (() => make(5));
  return {
    title: 'Campaigns',
    queryKey: ['ads', '{}', 'sp-campaigns'],
    list: async () => rows(),
    columns: [
      { key: 'campaignName', label: 'Name' },
      { key: 'state', label: 'State' },
      { key: 'bid', label: 'Bid' },
    ],
    searchKeys: ['campaignName'],
    sortable: true,
    ...over,
  };
}

// Plain selectors where the DOM is large: role queries get slow on 50-row pages.
const bodyRows = () => Array.from(document.querySelectorAll('tbody tr'));
const names = () => bodyRows().map((r) => r.querySelector('td')!.textContent);
// With selection on, the first cell holds the row's checkbox.
const namesBesideCheckboxes = () => bodyRows().map((r) => r.querySelectorAll('td')[1].textContent);
const pageButton = (n: string) =>
  within(document.querySelector<HTMLElement>('.ads-table-pager')!).getByRole('button', { name: n });
const pagerGone = () => document.querySelector('.ads-table-pager') === null;

afterEach(() => localStorage.clear());

// Generous cap: the machine running the suite is shared and jsdom renders slowly under load.
describe('ResourceTable', { timeout: 20_000 }, () => {
  it('pages 120 rows by 50, returns to page 1 on search, clamps after a shrinking refetch', async () => {
    let data = make(120);
    const r = renderWithProviders(
      <ResourceTable config={config({ rows: () => data, pagination: { pageSize: 50 } })} />,
    );
    await screen.findByText('Bid campaign 1');
    expect(bodyRows()).toHaveLength(50);
    await userEvent.click(pageButton('3'));
    expect(names()[0]).toBe('Other 101');
    expect(bodyRows()).toHaveLength(20);

    fireEvent.change(screen.getByRole('textbox', { name: '搜索' }), { target: { value: 'bid' } });
    await waitFor(() => expect(names()[0]).toBe('Bid campaign 1'));
    expect(bodyRows()).toHaveLength(40); // every third of 120, on page 1 of 1
    fireEvent.change(screen.getByRole('textbox', { name: '搜索' }), { target: { value: '' } });

    await userEvent.click(pageButton('3'));
    data = make(20);
    await act(() => r.queryClient.invalidateQueries({ queryKey: ['ads'] }));
    await waitFor(() => expect(bodyRows()).toHaveLength(20));
    expect(names()[0]).toBe('Bid campaign 1');
    expect(pagerGone()).toBe(true);
  });

  it('sorts by header clicks: ascending, descending, off', async () => {
    renderWithProviders(
      <ResourceTable
        config={config({
          columns: [
            { key: 'campaignName', label: 'Name' },
            { key: 'bid', label: 'Bid' },
            { key: 'state', label: 'State', sortable: false },
          ],
        })}
      />,
    );
    await screen.findByText('Bid campaign 1');
    const bid = screen.getByRole('button', { name: 'Bid' });
    await userEvent.click(bid);
    expect(names()).toEqual(['Bid campaign 1', 'Other 2', 'Other 3', 'Bid campaign 4', 'Other 5']);
    await userEvent.click(bid);
    expect(names()[0]).toBe('Other 5');
    expect(screen.getByRole('columnheader', { name: /Bid/ })).toHaveAttribute(
      'aria-sort',
      'descending',
    );
    await userEvent.click(bid);
    expect(names()[0]).toBe('Bid campaign 1');
    expect(screen.queryByRole('button', { name: 'State' })).toBeNull();
  });

  it('select-all acts on every loaded row, also those hidden by search and paging; selection survives paging', async () => {
    const onAction = vi.fn(async (_rows: Campaign[]) => {});
    renderWithProviders(
      <ResourceTable
        config={config({
          rows: () => make(120),
          pagination: { pageSize: 50 },
          selectionMode: 'multiple',
          bulkActions: [{ key: 'pause', label: 'Pause', onAction }],
        })}
      />,
    );
    await screen.findByText('Bid campaign 1');
    await userEvent.click(screen.getByLabelText('c1'));
    await userEvent.click(pageButton('2'));
    await userEvent.click(screen.getByLabelText('c51'));
    expect(screen.getByText('已选 2 项')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Pause' }));
    expect(onAction.mock.calls[0][0].map((r) => r.id)).toEqual(['c1', 'c51']);
    await waitFor(() => expect(screen.queryByText(/已选/)).toBeNull());

    fireEvent.change(screen.getByRole('textbox', { name: '搜索' }), { target: { value: 'bid' } });
    await userEvent.click(screen.getByLabelText('全部'));
    expect(screen.getByText('已选 120 项')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Pause' }));
    expect(onAction.mock.calls[1][0]).toHaveLength(120);
  });

  it('keeps the selection and shows the error when a bulk action fails', async () => {
    renderWithProviders(
      <ResourceTable
        config={config({
          selectionMode: 'multiple',
          bulkActions: [
            {
              key: 'x',
              label: 'Archive',
              onAction: async () => {
                throw new Error('API 409 /ads/campaigns/bulk: stale');
              },
            },
          ],
        })}
      />,
    );
    await screen.findByText('Bid campaign 1');
    await userEvent.click(screen.getByRole('checkbox', { name: 'c2' }));
    await userEvent.click(screen.getByRole('button', { name: 'Archive' }));
    expect(
      await screen.findByText('操作失败: API 409 /ads/campaigns/bulk: stale'),
    ).toBeInTheDocument();
    expect(screen.getByText('已选 1 项')).toBeInTheDocument();
  });

  it('shares hidden columns between scope-keyed tables', async () => {
    const p = makeProviders();
    const campaigns = config({ columnPrefs: true, queryKey: ['ads', '{"a":1}', 'sp-campaigns'] });
    const keywords = config({
      columnPrefs: true,
      title: 'Keywords',
      queryKey: ['ads', '{"a":2}', 'sp-keywords'],
    });
    render(
      <Providers p={p}>
        <ResourceTable config={campaigns} />
        <ResourceTable config={keywords} />
      </Providers>,
    );
    await waitFor(() =>
      expect(screen.getAllByRole('columnheader', { name: /State/ })).toHaveLength(2),
    );
    await userEvent.click(screen.getAllByRole('button', { name: '列' })[0]);
    await userEvent.click(await screen.findByRole('menuitem', { name: /State/ }));
    await waitFor(() =>
      expect(screen.queryAllByRole('columnheader', { name: /State/ })).toHaveLength(0),
    );
    expect(JSON.parse(localStorage.getItem('talvex:colprefs:ads')!)).toEqual(['state']);

    await userEvent.click(screen.getByRole('menuitem', { name: '全部' }));
    await waitFor(() =>
      expect(screen.getAllByRole('columnheader', { name: /State/ })).toHaveLength(2),
    );
  });

  it('reads an unreadable stored preference as nothing hidden', async () => {
    localStorage.setItem('talvex:colprefs:ads', '{not json');
    renderWithProviders(<ResourceTable config={config({ columnPrefs: true })} />);
    await screen.findByText('Bid campaign 1');
    expect(screen.getAllByRole('columnheader')).toHaveLength(3);
  });

  it('edits a cell in place: unchanged Enter sends nothing, failure keeps the input, success refetches', async () => {
    let data = make(2);
    const onSave = vi.fn(async (_row: Campaign, text: string) => {
      if (text === '0') throw new Error('API 422 /ads/keywords/1: bid too low');
      data = data.map((r) => (r.id === 'c1' ? { ...r, bid: Number(text) } : r));
    });
    renderWithProviders(
      <ResourceTable
        config={config({
          rows: () => data,
          columns: [
            { key: 'campaignName', label: 'Name' },
            {
              key: 'bid',
              label: 'Bid',
              editable: { kind: 'number', onSave, isDisabled: (r) => r.id === 'c2' },
            },
          ],
        })}
      />,
    );
    await screen.findByText('Bid campaign 1');
    expect(screen.getAllByTitle('点击编辑')).toHaveLength(1); // c2 is not editable

    await userEvent.click(screen.getByTitle('点击编辑'));
    const input = screen.getByRole('spinbutton');
    expect(input).toHaveValue(1);
    await userEvent.keyboard('{Enter}');
    expect(onSave).not.toHaveBeenCalled();
    expect(screen.queryByRole('spinbutton')).toBeNull();

    await userEvent.click(screen.getByTitle('点击编辑'));
    await userEvent.clear(screen.getByRole('spinbutton'));
    await userEvent.type(screen.getByRole('spinbutton'), '0{Enter}');
    expect(
      await screen.findByText('保存失败: API 422 /ads/keywords/1: bid too low'),
    ).toBeInTheDocument();
    expect(screen.getByRole('spinbutton')).toBeInTheDocument();

    const again = screen.getByRole('spinbutton');
    fireEvent.change(again, { target: { value: '2.5' } });
    fireEvent.keyDown(again, { key: 'Enter' });
    await waitFor(() => expect(screen.getByText('2.5')).toBeInTheDocument());
    expect(onSave).toHaveBeenLastCalledWith(expect.objectContaining({ id: 'c1' }), '2.5');

    await userEvent.click(screen.getByTitle('点击编辑'));
    fireEvent.change(screen.getByRole('spinbutton'), { target: { value: '9' } });
    fireEvent.keyDown(screen.getByRole('spinbutton'), { key: 'Escape' });
    expect(screen.getByText('2.5')).toBeInTheDocument();
    expect(onSave).toHaveBeenCalledTimes(2);
  });

  it('keeps an open editor with its row when the page turns', async () => {
    renderWithProviders(
      <ResourceTable
        config={config({
          rows: () => make(60),
          pagination: { pageSize: 50 },
          columns: [
            { key: 'campaignName', label: 'Name' },
            { key: 'bid', label: 'Bid', editable: { kind: 'number', onSave: async () => {} } },
          ],
        })}
      />,
    );
    await screen.findByText('Bid campaign 1');
    await userEvent.click(screen.getAllByTitle('点击编辑')[0]);
    expect(screen.getByRole('spinbutton')).toHaveValue(1);
    fireEvent.click(pageButton('2'));
    await waitFor(() => expect(names()[0]).toBe('Other 51'));
    expect(screen.queryByRole('spinbutton')).toBeNull();
  });

  it('creates through the generated form: required check, 0 counts, empty optional numbers dropped', async () => {
    const create = vi.fn(async (_v: Record<string, unknown>) => {});
    renderWithProviders(
      <ResourceTable
        config={config({
          createForm: {
            fields: [
              { key: 'name', label: 'Name', required: true },
              { key: 'bid', label: 'Bid', kind: 'number', required: true },
              { key: 'budget', label: 'Budget', kind: 'number' },
              { key: 'active', label: 'Active', kind: 'checkbox' },
            ],
            create,
          },
        })}
      />,
    );
    await screen.findByText('Bid campaign 1');
    await userEvent.click(screen.getByRole('button', { name: '新建' }));
    const dialog = await screen.findByRole('dialog', { name: '新建 Campaigns' });
    await userEvent.click(within(dialog).getByRole('button', { name: '创建' }));
    expect(await screen.findByText('Name 必填')).toBeInTheDocument();
    expect(create).not.toHaveBeenCalled();

    await userEvent.type(within(dialog).getByRole('textbox', { name: 'Name *' }), 'Spring');
    await userEvent.type(within(dialog).getByRole('textbox', { name: 'Bid *' }), '0');
    await userEvent.click(within(dialog).getByRole('button', { name: '创建' }));
    await waitFor(() =>
      expect(create).toHaveBeenCalledWith({ name: 'Spring', bid: 0, active: false }),
    );
    expect(await screen.findByText('已创建')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());

    await userEvent.click(screen.getByRole('button', { name: '新建' }));
    expect(
      within(await screen.findByRole('dialog')).getByRole('textbox', { name: 'Name *' }),
    ).toHaveValue('');
  });

  it('shows a failed creation in the progress toast and keeps the form', async () => {
    renderWithProviders(
      <ResourceTable
        config={config({
          createForm: {
            fields: [{ key: 'name', label: 'Name', required: true }],
            create: async () => {
              throw new Error('API 409 /ads/ad-groups: duplicate');
            },
          },
        })}
      />,
    );
    await screen.findByText('Bid campaign 1');
    await userEvent.click(screen.getByRole('button', { name: '新建' }));
    const dialog = await screen.findByRole('dialog');
    await userEvent.type(within(dialog).getByRole('textbox', { name: 'Name *' }), 'X');
    await userEvent.click(within(dialog).getByRole('button', { name: '创建' }));
    expect(await screen.findByText('失败: API 409 /ads/ad-groups: duplicate')).toBeInTheDocument();
    expect(within(dialog).getByRole('textbox', { name: 'Name *' })).toHaveValue('X');
  });

  it('passes the chosen filters to the list and keys the query by them', async () => {
    const list = vi.fn(async (_f?: Record<string, string>) => make(3));
    const r = renderWithProviders(
      <ResourceTable
        config={config({
          list,
          filters: [
            { key: 'state', label: 'State', options: [{ value: 'paused', label: 'Paused' }] },
          ],
        })}
      />,
    );
    await screen.findByText('Bid campaign 1');
    expect(list).toHaveBeenLastCalledWith(undefined);
    await userEvent.click(screen.getByRole('combobox', { name: 'State' }));
    await userEvent.click(await screen.findByRole('option', { name: 'Paused' }));
    await waitFor(() => expect(list).toHaveBeenLastCalledWith({ state: 'paused' }));
    expect(
      r.queryClient
        .getQueryCache()
        .find({ queryKey: ['ads', '{}', 'sp-campaigns', { state: 'paused' }] }),
    ).toBeTruthy();
    await userEvent.click(screen.getByRole('combobox', { name: 'State' }));
    await userEvent.click(await screen.findByRole('option', { name: '全部' }));
    await waitFor(() => expect(list).toHaveBeenLastCalledWith(undefined));
  });

  it('filters loaded rows in place on a field filter, and select-all then covers only the matches', async () => {
    const list = vi.fn(async (_f?: Record<string, string>) => make(6));
    const onAction = vi.fn(async (_rows: Campaign[]) => {});
    renderWithProviders(
      <ResourceTable
        config={config({
          list,
          selectionMode: 'multiple',
          bulkActions: [{ key: 'pause', label: 'Pause', onAction }],
          filters: [
            {
              key: 'state',
              label: 'State',
              field: 'state',
              options: [{ value: 'paused', label: 'Paused' }],
            },
          ],
        })}
      />,
    );
    await screen.findByText('Bid campaign 1');
    await userEvent.click(screen.getByRole('combobox', { name: 'State' }));
    await userEvent.click(await screen.findByRole('option', { name: 'Paused' }));
    await waitFor(() =>
      expect(namesBesideCheckboxes()).toEqual(['Other 2', 'Bid campaign 4', 'Other 6']),
    );
    expect(list).toHaveBeenCalledTimes(1);
    expect(list).toHaveBeenLastCalledWith(undefined);
    await userEvent.click(screen.getByLabelText('全部'));
    await userEvent.click(screen.getByRole('button', { name: 'Pause' }));
    expect(onAction.mock.calls[0][0].map((r) => r.id)).toEqual(['c2', 'c4', 'c6']);
    await userEvent.click(screen.getByRole('combobox', { name: 'State' }));
    await userEvent.click(await screen.findByRole('option', { name: '全部' }));
    await waitFor(() => expect(names()).toHaveLength(6));
  });

  it('replaces everything with the load error', async () => {
    renderWithProviders(
      <ResourceTable
        config={config({
          list: async () => {
            throw new Error('API 500 /ads/campaigns: down');
          },
        })}
      />,
    );
    expect(await screen.findByRole('alert')).toHaveTextContent(
      '加载失败: API 500 /ads/campaigns: down',
    );
    expect(screen.queryByRole('textbox')).toBeNull();
  });

  it('uses English texts for an English language', async () => {
    renderWithProviders(<ResourceTable config={config({ rows: () => [], columnPrefs: true })} />, {
      lng: 'en-US',
    });
    expect(await screen.findByText('No data')).toBeInTheDocument();
    expect(screen.getByRole('textbox', { name: 'Search' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Columns' })).toBeInTheDocument();
  });
});
