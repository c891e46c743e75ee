// The report page's rules as pure functions: the kinds per ad type, their labels, the dimension a
// kind starts with, paging, cell texts and the task chip.
import type { ReportTask } from '../../foundation/api/catalogue/reports';
import { MISSING } from '../../foundation/i18n/format';

export type AdType = 'sp' | 'sb' | 'sd';

export const KINDS_BY_TYPE: Record<AdType, readonly string[]> = {
  sp: [
    'campaigns',
    'adgroups',
    'keywords',
    'search_term',
    'targeting',
    'placement',
    'advertised_product',
    'purchased_product',
  ],
  sb: ['campaigns', 'adgroups', 'placement', 'keywords', 'targeting', 'search_term'],
  sd: ['campaigns', 'adgroups', 'targeting', 'advertised_product'],
};

export const DIMENSIONS = [
  'campaign',
  'placement',
  'searchTerm',
  'keyword',
  'adGroup',
  'target',
  'product',
] as const;
export type Dimension = (typeof DIMENSIONS)[number];

export const PAGE_SIZE = 100;

/** "/reports/sb" → sb, "/reports/sd" → sd, anything else → sp. */
export function adTypeOfPath(path: string): AdType {
  if (path.includes('/sb')) return 'sb';
  if (path.includes('/sd')) return 'sd';
  return 'sp';
}

export const kindsOf = (type: AdType): string[] => KINDS_BY_TYPE[type].map((k) => `${type}_${k}`);

/** The kind a page starts with: the advertised-product kind when pinned to a product. */
export const initialKind = (type: AdType, pinned: boolean): string =>
  `${type}_${pinned ? 'advertised_product' : 'campaigns'}`;

/** The dimension a kind selects by its ending. */
export function dimensionForKind(kind: string): Dimension {
  if (kind.endsWith('_adgroups')) return 'adGroup';
  if (kind.endsWith('_placement')) return 'placement';
  if (kind.endsWith('_search_term')) return 'searchTerm';
  if (kind.endsWith('_keywords')) return 'keyword';
  if (kind.endsWith('_targeting')) return 'target';
  if (kind.endsWith('_product')) return 'product';
  return 'campaign';
}

type Translate = (key: string, options?: Record<string, unknown>) => string;

/** "SP · Campaigns"; an unknown kind name as its words. */
export function kindLabel(kind: string, t: Translate): string {
  const [type = '', ...rest] = kind.split('_');
  const name = rest.join('_');
  const key = `workbench.kinds.${name}`;
  const label = t(key, { defaultValue: '' });
  return `${type.toUpperCase()} · ${label && label !== key ? label : rest.join(' ')}`;
}

export const attributionFor = (type: AdType, scopeWindow: string): string =>
  type === 'sp' ? scopeWindow : '14d';

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

export function moneyCell(value: number | null | undefined, locale: string): string {
  return finite(value)
    ? new Intl.NumberFormat(locale, { minimumFractionDigits: 2, maximumFractionDigits: 2 }).format(
        value,
      )
    : MISSING;
}

export const acosCell = (value: number | null | undefined): string =>
  finite(value) ? `${(value * 100).toFixed(2)}%` : MISSING;

export const plainCell = (value: unknown): string =>
  value === null || value === undefined || value === '' ? MISSING : String(value);

/** Only the page's own type's tasks, in server order. */
export const tasksOfType = (tasks: readonly ReportTask[], type: AdType): ReportTask[] =>
  tasks.filter((task) =>
    String(task.reportKind ?? '')
      .toLowerCase()
      .startsWith(type),
  );

export interface TaskChip {
  color: 'red' | 'green' | 'gray';
  label: string;
}

const KNOWN_STATES = [
  'waiting',
  'delayed',
  'active',
  'requesting',
  'downloading',
  'ingesting',
  'ready',
];

export function taskChip(task: ReportTask, t: Translate): TaskChip {
  const color = task.status === 'failed' ? 'red' : task.status === 'completed' ? 'green' : 'gray';
  if (task.status === 'failed') return { color, label: t('workbench.failed') };
  const state = task.stage || (task.status === 'completed' ? 'ready' : task.status);
  return { color, label: KNOWN_STATES.includes(state) ? t(`workbench.${state}`) : String(state) };
}
