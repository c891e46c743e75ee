import { describe, expect, it } from 'vitest';
import type { HasAnyScope } from '../frame/navItems';
import {
  activateTab,
  closeTab,
  initialWorkspace,
  MAX_TABS,
  newTabId,
  normalisePath,
  openTab,
  updateTabPath,
  type WorkspaceState,
} from './state';
import { tabTitle } from './tabTitles';

/** A workspace of tabs t0..t(n-1) with the given lastActiveAt values, t-active active. */
function workspace(times: number[], active: number): WorkspaceState {
  const tabs = times.map((lastActiveAt, i) => ({ id: `t${i}`, path: `/p${i}`, title: `p${i}`, lastActiveAt }));
  return { tabs, activeId: `t${active}` };
}
const ids = (s: WorkspaceState) => s.tabs.map((t) => t.id);

describe('workspace transitions', () => {
  it.each([
    ['/sp/', '/sp'],
    ['/sp///', '/sp'],
    ['/', '/'],
    ['/sp/?adAccountId=1', '/sp?adAccountId=1'],
    ['/sp/campaigns/12/', '/sp/campaigns/12'],
  ])('normalises %s to %s', (path, expected) => expect(normalisePath(path)).toBe(expected));

  it.each([
    ['/sp?adAccountId=1', '/sp?adAccountId=1', 1],
    ['/sp', '/sp/', 1],
    ['/sp?adAccountId=1', '/sp?adAccountId=2', 2],
  ])('opening %s then %s gives %i tab(s) besides the first', (a, b, added) => {
    let s = initialWorkspace(0, '/dashboard', 'Dashboard', 'first');
    s = openTab(s, a, a, 1, 'a');
    s = openTab(s, b, b, 2, 'b');
    expect(s.tabs).toHaveLength(1 + added);
    expect(s.activeId).toBe(added === 1 ? 'a' : 'b');
    expect(s.tabs.find((t) => t.id === 'a')?.lastActiveAt).toBe(added === 1 ? 2 : 1);
    // The stored path stays as it was given.
    expect(s.tabs.find((t) => t.id === 'a')?.path).toBe(a);
  });

  it('lands "/" on the one home tab, moving it to the carried scope', () => {
    let s = initialWorkspace(0, '/dashboard', 'Dashboard', 'home');
    s = openTab(s, '/sp?adAccountId=1&from=2026-01-01', 'SP', 1, 'sp');
    for (const [i, from] of ['2026-02-01', '2026-02-01', '2026-03-01'].entries())
      s = openTab(s, `/?from=${from}`, '/', 2 + i, `extra${i}`);
    expect(ids(s)).toEqual(['home', 'sp']);
    expect(s.activeId).toBe('home');
    expect(s.tabs[0]).toMatchObject({ path: '/dashboard?from=2026-03-01', title: 'Dashboard' });
    // Other pages keep one tab per query.
    expect(openTab(s, '/sp?adAccountId=2', 'SP', 9, 'sp2').tabs).toHaveLength(3);
  });

  it.each([
    // times of t0..t11, previously active index, expected evicted id
    ['the least recently active', [5, 1, 7, 3, 9, 2, 8, 6, 4, 10, 11, 12], 0, 't1'],
    ['never the previously active one', [5, 1, 7, 3, 9, 2, 8, 6, 4, 10, 11, 12], 1, 't5'],
    ['the first of several ties', [4, 2, 9, 2, 2, 8, 8, 8, 8, 8, 8, 8], 0, 't1'],
    ['ties with the active one first', [2, 2, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9], 0, 't1'],
  ])('a 13th tab evicts %s', (_name, times, active, evicted) => {
    const before = workspace(times as number[], active as number);
    const after = openTab(before, '/new', 'new', 100, 'n');
    expect(after.tabs).toHaveLength(MAX_TABS);
    expect(ids(after)).not.toContain(evicted);
    expect(ids(after)).toEqual([...ids(before).filter((id) => id !== evicted), 'n']);
    expect(after.activeId).toBe('n');
  });

  it.each([
    ['first, active', 0, 0, 't1'],
    ['middle, active: right neighbour', 2, 2, 't3'],
    ['last, active: new last', 4, 4, 't3'],
    ['inactive', 1, 3, 't3'],
  ])('closing the %s tab', (_name, close, active, expected) => {
    const after = closeTab(workspace([1, 2, 3, 4, 5], active), `t${close}`);
    expect(ids(after)).not.toContain(`t${close}`);
    expect(after.activeId).toBe(expected);
  });

  it('closing the only tab leaves none active; unknown ids change nothing', () => {
    const one = workspace([1], 0);
    expect(closeTab(one, 't0')).toEqual({ tabs: [], activeId: null });
    expect(closeTab(one, 'nope')).toBe(one);
    expect(updateTabPath(one, 'nope', '/x', 'x', 9)).toBe(one);
  });

  it('activation and path updates stamp the tab; updates keep the active tab', () => {
    const s = workspace([1, 2, 3], 0);
    expect(activateTab(s, 't2', 50)).toMatchObject({ activeId: 't2' });
    expect(activateTab(s, 't2', 50).tabs[2].lastActiveAt).toBe(50);
    const moved = updateTabPath(s, 't1', '/sp?x=1', 'SP', 60);
    expect(moved.activeId).toBe('t0');
    expect(moved.tabs[1]).toEqual({ id: 't1', path: '/sp?x=1', title: 'SP', lastActiveAt: 60 });
  });

  it('makes ids from the time in base 36 and a rising counter', () => {
    const a = newTabId(1_700_000_000_000);
    const b = newTabId(1_700_000_000_000);
    expect(a).toMatch(/^tab-loyw3v28-\d+$/);
    expect(Number(b.split('-')[2])).toBe(Number(a.split('-')[2]) + 1);
  });
});

describe('tab titles', () => {
  const labels: Record<string, string> = {
    'items.sp': 'SP Ads',
    'items.dashboard': 'Dashboard',
    'items.reportsSp': 'SP Reports',
  };
  const t = (key: string) => labels[key] ?? key;
  const all: HasAnyScope = () => true;
  const reportsOnly: HasAnyScope = (...s) => s.includes('ads:report:read');

  it.each([
    ['/sp', all, 'SP Ads'],
    ['/sp?adAccountId=1', all, 'SP Ads'],
    ['/sp/campaigns/123', all, 'SP Ads · 123'],
    ['/campaigns/new', all, 'new'],
    ['/business?view=overview', all, 'business'],
    ['/reports/sp', reportsOnly, 'SP Reports'],
    // Items the user may not see do not name tabs.
    ['/sp/campaigns/7', reportsOnly, '7'],
    ['/', all, '/'],
  ])('%s reads %s', (path, scopes, expected) => expect(tabTitle(path, scopes, t)).toBe(expected));
});
