// The dashboard's page state in the tab's query: view, period, attribution window and shop filter.
// The date helpers alone: the page's entry reads the state before the scope components arrive.
import { defaultRange, isValidDate } from '../../foundation/scope/dates';
import { ATTRIBUTION_WINDOWS } from '../../foundation/scope/scopeModel';

export const DASHBOARD_ZONE = 'America/Los_Angeles';
export const DEFAULT_WINDOW = '14d';
export const ALL_SHOPS = '__all__';

export type DashboardView = 'performance' | 'monitor';

export interface DashboardState {
  view: DashboardView;
  from: string;
  to: string;
  attributionWindow: string;
  /** The selected shop; null = all shops. */
  accountId: string | null;
}

export function readState(query: URLSearchParams, now: Date = new Date()): DashboardState {
  const range = defaultRange(DASHBOARD_ZONE, now);
  return {
    view: query.get('view') === 'monitor' ? 'monitor' : 'performance',
    from: query.get('from') ?? range.from,
    to: query.get('to') ?? range.to,
    attributionWindow: query.get('attributionWindow') ?? DEFAULT_WINDOW,
    accountId: query.get('overviewAccountId') || null,
  };
}

/** Real calendar dates, from ≤ to, and one of the four windows; else no request is sent. */
export function isValidPeriod(s: Pick<DashboardState, 'from' | 'to' | 'attributionWindow'>) {
  return (
    isValidDate(s.from) &&
    isValidDate(s.to) &&
    s.from <= s.to &&
    (ATTRIBUTION_WINDOWS as readonly string[]).includes(s.attributionWindow)
  );
}

/** The window's days for "{{days}}-day attribution": "14d" → "14". */
export const windowDays = (w: string) => w.replace(/d$/, '');
