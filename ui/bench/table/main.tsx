// Resource table with a generated list of campaigns; the benchmark drives it through `window.bench`.
import '@mantine/core/styles.css';
import { MantineProvider } from '@mantine/core';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { useState } from 'react';
import { createRoot } from 'react-dom/client';
import { ResourceTable } from '../../src/foundation/table/ResourceTable';
import type { ResourceTableConfig } from '../../src/foundation/table/types';

interface Campaign {
  id: string;
  campaignName: string;
  state: string;
  budget: number;
  spend: number;
  clicks: number;
}

const STATES = ['enabled', 'paused', 'archived'];
const WORDS = [
  'Brand',
  'Auto',
  'Exact',
  'Broad',
  'Spring',
  'Holiday',
  'Kitchen',
  'Garden',
  'Shoes',
  'Bid',
];

function rows(n: number): Campaign[] {
  let seed = 42;
  const rand = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  return Array.from({ length: n }, (_, i) => ({
    id: `c${i}`,
    campaignName: `${WORDS[i % WORDS.length]} ${WORDS[(i * 7) % WORDS.length]} campaign ${i}`,
    state: STATES[i % 3],
    budget: Math.round(rand() * 50000) / 100,
    spend: Math.round(rand() * 100000) / 100,
    clicks: Math.floor(rand() * 5000),
  }));
}

const params = new URLSearchParams(location.search);
const n = Number(params.get('n') ?? '10000');
const data = rows(n);

const config: ResourceTableConfig<Campaign> = {
  title: 'Campaigns',
  queryKey: ['bench-campaigns', n],
  list: () => Promise.resolve(data),
  columns: [
    { key: 'campaignName', label: 'Name' },
    { key: 'state', label: 'State' },
    { key: 'budget', label: 'Budget' },
    { key: 'spend', label: 'Spend' },
    { key: 'clicks', label: 'Clicks' },
  ],
  searchKeys: ['campaignName'],
  sortable: true,
  columnPrefs: true,
  selectionMode: 'multiple',
  bulkActions: [{ key: 'pause', label: 'Pause', onAction: () => undefined }],
  pagination: { pageSize: 50 },
};

const firstCell = () =>
  document.querySelector('tbody tr td[data-col="campaignName"]')?.textContent ?? '';
const nextFrame = () => new Promise<void>((r) => requestAnimationFrame(() => setTimeout(r, 0)));

/** Resolves with the milliseconds from `start` until `done()` holds and a frame was painted. */
function until(start: number, done: () => boolean): Promise<number> {
  return new Promise((resolve) => {
    const check = () => {
      if (done()) {
        requestAnimationFrame(() => resolve(performance.now() - start));
        return;
      }
      requestAnimationFrame(check);
    };
    const obs = new MutationObserver(() => {
      if (done()) {
        obs.disconnect();
        requestAnimationFrame(() => resolve(performance.now() - start));
      }
    });
    obs.observe(document.body, { childList: true, subtree: true, characterData: true });
    check();
  });
}

function setInput(el: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  setter.call(el, value);
  el.dispatchEvent(new Event('input', { bubbles: true }));
}

// The providers are up before the measurement starts, as they are in the program: the figure is
// the table's own first render (load through the query cache, rows on screen).
let showTable: (() => void) | null = null;
function Host() {
  const [shown, setShown] = useState(false);
  showTable = () => setShown(true);
  return shown ? <ResourceTable config={config} /> : null;
}
const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
createRoot(document.getElementById('root')!).render(
  <MantineProvider>
    <QueryClientProvider client={client}>
      <Host />
    </QueryClientProvider>
  </MantineProvider>,
);
let mountedAt = 0;

const bench = {
  rows: n,
  async mount() {
    while (!showTable) await nextFrame();
    await nextFrame();
    mountedAt = performance.now();
    showTable();
    return until(mountedAt, () => document.querySelectorAll('tbody tr').length === 50);
  },
  /** Waits until the table's idle preparation (search texts, sort orders) has run. */
  async settle() {
    for (let quiet = 0; quiet < 3;) {
      const left = await new Promise<number>((r) =>
        requestIdleCallback((d) => r(d.timeRemaining())),
      );
      quiet = left > 40 ? quiet + 1 : 0;
    }
  },
  /** Types a term and waits for the first matching page. */
  async search(term: string) {
    const input = document.querySelector<HTMLInputElement>(
      'input.mantine-TextInput-input, .ads-search input',
    )!;
    const expected =
      data.find((r) => r.campaignName.toLowerCase().includes(term.toLowerCase()))?.campaignName ??
      '';
    await nextFrame();
    const start = performance.now();
    setInput(input, term);
    return until(start, () => firstCell() === expected);
  },
  async clearSearch() {
    const input = document.querySelector<HTMLInputElement>('.ads-search input')!;
    setInput(input, '');
    await until(performance.now(), () => firstCell() === data[0].campaignName);
  },
  /** Sorts by a column (ascending first, then descending) and waits for the new first row. */
  async sort(label: string, key: keyof Campaign) {
    const button = Array.from(document.querySelectorAll<HTMLButtonElement>('thead button')).find(
      (b) => b.textContent === label,
    )!;
    const current = document.querySelector(`thead th[aria-sort]`);
    const dir =
      current && current.textContent === label && current.getAttribute('aria-sort') === 'ascending'
        ? 'desc'
        : 'asc';
    const sorted = data.map((r, i) => ({ v: r[key], i }));
    sorted.sort(
      (a, b) => (dir === 'asc' ? 1 : -1) * (a.v < b.v ? -1 : a.v > b.v ? 1 : 0) || a.i - b.i,
    );
    const expected = data[sorted[0].i].campaignName;
    await nextFrame();
    const start = performance.now();
    button.click();
    return until(
      start,
      () => firstCell() === expected && document.querySelector('thead th[aria-sort]') !== null,
    );
  },
  async unsort() {
    const th = document.querySelector('thead th[aria-sort]');
    while (document.querySelector('thead th[aria-sort]')) {
      (th!.querySelector('button') as HTMLButtonElement).click();
      await nextFrame();
    }
  },
  /** Moves to the next page and waits for its first row. */
  async nextPage() {
    const before = firstCell();
    const next = document.querySelector<HTMLButtonElement>('.ads-table-pager button:last-of-type')!;
    await nextFrame();
    const start = performance.now();
    next.click();
    return until(start, () => firstCell() !== before && firstCell() !== '');
  },
};

(window as unknown as { bench: typeof bench }).bench = bench;
