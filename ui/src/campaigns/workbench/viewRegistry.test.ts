import { describe, expect, it } from 'vitest';
import { selectedView, viewComponent, viewsOf } from './viewRegistry';

describe('workbench views', () => {
  it('orders each type its own views', () => {
    expect(viewsOf('sb').map((v) => v.key)).toEqual([
      'campaigns',
      'adgroups',
      'targeting',
      'creatives',
      'negative',
      'search-terms',
    ]);
    expect(viewsOf('sd').find((v) => v.key === 'targeting')?.labelKey).toBe('tabs.productAudience');
    expect(viewsOf('sd').map((v) => v.key)).not.toContain('search-terms');
  });

  it.each([
    ['sp', 'negative', 'negative'],
    ['sp', null, 'campaigns'],
    ['sp', 'creatives', 'campaigns'],
    ['sd', 'negative', 'campaigns'],
    ['sb', 'creatives', 'creatives'],
  ] as const)('%s with view=%s shows %s', (type, requested, expected) => {
    expect(selectedView(type, requested)).toBe(expected);
  });

  it('loads the campaign view module once', () => {
    expect(viewComponent('campaigns')).not.toBeNull();
    expect(viewComponent('campaigns')).toBe(viewComponent('campaigns'));
  });
});
