import { describe, expect, it } from 'vitest';
import { currencyLabel } from '../../foundation/i18n/format';
import {
  adTypeOfPath,
  attributionFor,
  dimensionForKind,
  initialKind,
  kindLabel,
  kindsOf,
  taskChip,
  tasksOfType,
} from './reportModel';

const labels: Record<string, string> = {
  'workbench.kinds.campaigns': 'Campaigns',
  'workbench.kinds.search_term': 'Search terms',
  'workbench.failed': 'Failed',
  'workbench.ready': 'Ready',
  'workbench.downloading': 'Downloading',
  'workbench.waiting': 'Waiting',
};
const t = (key: string) => labels[key] ?? key;

describe('report kinds', () => {
  it('offers each type its own kinds', () => {
    expect(kindsOf('sd')).toEqual([
      'sd_campaigns',
      'sd_adgroups',
      'sd_targeting',
      'sd_advertised_product',
    ]);
    expect(kindsOf('sp')).toHaveLength(8);
    expect(kindsOf('sb')).toContain('sb_search_term');
  });

  it.each([
    ['sp_campaigns', 'SP · Campaigns'],
    ['sp_search_term', 'SP · Search terms'],
    ['sb_new_kind', 'SB · new kind'],
  ])('labels %s as %s', (kind, label) => {
    expect(kindLabel(kind, t)).toBe(label);
  });

  it.each([
    ['sp_adgroups', 'adGroup'],
    ['sp_placement', 'placement'],
    ['sp_search_term', 'searchTerm'],
    ['sb_keywords', 'keyword'],
    ['sd_targeting', 'target'],
    ['sp_advertised_product', 'product'],
    ['sp_purchased_product', 'product'],
    ['sp_campaigns', 'campaign'],
  ])('%s selects the dimension %s', (kind, dim) => {
    expect(dimensionForKind(kind)).toBe(dim);
  });

  it('pins a product page to the advertised-product kind', () => {
    expect(initialKind('sb', true)).toBe('sb_advertised_product');
    expect(initialKind('sd', false)).toBe('sd_campaigns');
  });
});

describe('page rules', () => {
  it('takes the type from the path and fixes SB/SD to 14 days', () => {
    expect(adTypeOfPath('/reports/sd')).toBe('sd');
    expect(adTypeOfPath('/reports/other')).toBe('sp');
    expect(attributionFor('sd', '7d')).toBe('14d');
    expect(attributionFor('sp', '7d')).toBe('7d');
  });

  it('writes the money header with the currency sign, or the code when it is no ISO code', () => {
    expect(currencyLabel('Spend', 'USD')).toBe('Spend(US$)');
    expect(currencyLabel('Spend', 'usd')).toBe('Spend(usd)');
    expect(currencyLabel('Spend', null)).toBe('Spend');
  });

  it('lists only the page type’s tasks and labels their chips', () => {
    const tasks = [
      { id: '1', reportKind: 'sb_campaigns', from: '', to: '', status: 'completed', updatedAt: 0 },
      {
        id: '2',
        reportKind: 'SP_keywords',
        from: '',
        to: '',
        status: 'failed',
        stage: 'downloading',
        updatedAt: 0,
      },
      { id: '3', reportKind: 'sp_campaigns', from: '', to: '', status: 'completed', updatedAt: 0 },
      {
        id: '4',
        reportKind: 'sp_campaigns',
        from: '',
        to: '',
        status: 'active',
        stage: 'downloading',
        updatedAt: 0,
      },
      {
        id: '5',
        reportKind: 'sp_campaigns',
        from: '',
        to: '',
        status: 'paused_by_amazon',
        updatedAt: 0,
      },
    ];
    const shown = tasksOfType(tasks, 'sp');
    expect(shown.map((x) => x.id)).toEqual(['2', '3', '4', '5']);
    expect(shown.map((x) => taskChip(x, t))).toEqual([
      { color: 'red', label: 'Failed' },
      { color: 'green', label: 'Ready' },
      { color: 'gray', label: 'Downloading' },
      { color: 'gray', label: 'paused_by_amazon' },
    ]);
  });
});
