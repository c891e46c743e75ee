import { describe, expect, it } from 'vitest';
import type { SearchTermRow } from '../../foundation/api/catalogue/searchTerms';
import {
  batchBodies,
  bidValid,
  canSend,
  destinationCampaigns,
  distinctTerms,
  presetDestination,
  rowsShown,
  type DialogChoice,
} from './harvestModel';
import { formatAcos, formatTermMoney } from './termFormat';

const row = (searchTerm: string, over: Partial<SearchTermRow> = {}): SearchTermRow => ({
  searchTerm,
  campaignId: '1',
  adGroupId: '10',
  clicks: 1,
  spend: 1,
  orders: 0,
  acos: null,
  ...over,
});

describe('rows shown', () => {
  const rows = [
    row('usb cable', { orders: 2, spend: 3 }),
    row('usb hub', { orders: 0, spend: 2 }),
    row('idle term', { orders: 0, spend: 0 }),
    row('other type', { campaignId: '2', orders: 1 }),
  ];
  it.each([
    ['all', '', null, ['usb cable', 'usb hub', 'idle term', 'other type']],
    ['converted', '', null, ['usb cable', 'other type']],
    ['waste', '', null, ['usb hub']],
    ['all', 'USB', null, ['usb cable', 'usb hub']],
    ['all', '', new Set(['1']), ['usb cable', 'usb hub', 'idle term']],
  ] as const)('tab %s, search "%s"', (tab, search, typed, expected) => {
    const shown = rowsShown(rows, { tab, search, typedCampaignIds: typed });
    expect(shown.map((r) => r.searchTerm)).toEqual(expected);
  });
});

describe('distinct terms', () => {
  it('trims and merges, keeping case apart, in first-seen order', () => {
    const rows = [
      row('phone case '),
      row('phone case', { adGroupId: '11' }),
      row('Phone case', { campaignId: '2' }),
    ];
    expect(distinctTerms(rows)).toEqual(['phone case', 'Phone case']);
  });
});

describe('bid check', () => {
  it.each([
    ['0.5', true],
    ['1', true],
    ['12.34', true],
    ['0', false],
    ['0.00', false],
    ['1.234', false],
    ['-1', false],
    ['abc', false],
    ['', false],
  ])('%s → %s', (text, ok) => expect(bidValid(text, 'USD')).toBe(ok));
  it('takes whole yen only', () => {
    expect(bidValid('12', 'JPY')).toBe(true);
    expect(bidValid('12.5', 'JPY')).toBe(false);
  });
});

describe('destinations', () => {
  const campaigns = [
    { id: '1', campaignName: 'Manual', campaignType: 'sponsoredProducts', targetingType: 'manual' },
    { id: '2', campaignName: 'Auto', campaignType: 'sponsoredProducts', targetingType: 'auto' },
    { id: '3', campaignName: 'Display', campaignType: 'sponsoredDisplay', targetingType: 'manual' },
  ];
  it('offers auto campaigns for negatives only and display campaigns never', () => {
    expect(destinationCampaigns(campaigns, 'target').map((c) => c.id)).toEqual(['1']);
    expect(destinationCampaigns(campaigns, 'negative').map((c) => c.id)).toEqual(['1', '2']);
  });
  it('presets one shared source, nothing for two campaigns', () => {
    expect(presetDestination([row('a'), row('b')])).toEqual({ campaignId: '1', adGroupId: '10' });
    expect(presetDestination([row('a'), row('b', { adGroupId: '11' })])).toEqual({
      campaignId: '1',
      adGroupId: null,
    });
    expect(presetDestination([row('a'), row('b', { campaignId: '2' })])).toEqual({
      campaignId: null,
      adGroupId: null,
    });
  });

  const choice: DialogChoice = {
    mode: 'negative',
    campaignId: '1',
    level: 'campaign',
    adGroupId: null,
    bid: '0.50',
    confirmed: true,
  };
  const ctx = { currency: 'USD', hasResults: false, termCount: 2 };
  it.each([
    ['a campaign-level negative needs no ad group', {}, true],
    ['unconfirmed', { confirmed: false }, false],
    ['destination not offered', { campaignId: '3' }, false],
    ['ad group not loaded', { level: 'adgroup', adGroupId: '99' }, false],
    ['ad group loaded', { level: 'adgroup', adGroupId: '10' }, true],
    ['targets never at campaign level', { mode: 'target' }, false],
    [
      'target with a bad bid',
      { mode: 'target', level: 'adgroup', adGroupId: '10', bid: '0' },
      false,
    ],
    ['target with a good bid', { mode: 'target', level: 'adgroup', adGroupId: '10' }, true],
  ] as const)('%s', (_, over, ok) => {
    expect(canSend({ ...choice, ...over }, campaigns, ['10'], ctx)).toBe(ok);
  });
  it('sends nothing once results show', () => {
    expect(canSend(choice, campaigns, ['10'], { ...ctx, hasResults: true })).toBe(false);
  });
});

describe('batch bodies', () => {
  it('give every term its own key, each batch new ones', () => {
    let n = 0;
    const key = () => `key-${++n}`;
    const c = {
      mode: 'negative' as const,
      campaignId: '1',
      level: 'campaign' as const,
      adGroupId: '10',
      bid: '0.50',
      confirmed: true,
      match: 'phrase' as const,
      campaignType: 'sponsoredProducts',
    };
    const first = batchBodies(['a', 'b'], c, key);
    const second = batchBodies(['a', 'b'], c, key);
    expect(first.map((b) => b.requestKey)).toEqual(['key-1', 'key-2']);
    expect(second.map((b) => b.requestKey)).toEqual(['key-3', 'key-4']);
    expect(first[0]).toEqual({
      searchTerm: 'a',
      campaignId: '1',
      asNegative: true,
      matchType: 'negativePhrase',
      campaignType: 'sponsoredProducts',
      requestKey: 'key-1',
    });
    const targets = batchBodies(['a'], { ...c, mode: 'target', level: 'adgroup', bid: '1.5' }, key);
    expect(targets[0]).toMatchObject({ adGroupId: '10', matchType: 'phrase', bid: 1.5 });
  });
});

describe('money and ACOS', () => {
  it('formats in the zh-CN way of the currency, or marks the raw number', () => {
    expect(formatTermMoney(12.5, 'USD')).toBe('US$12.50');
    expect(formatTermMoney(12.5, null)).toBe('12.5 · —');
    expect(formatAcos(0.12345)).toBe('12.35%');
    expect(formatAcos(null)).toBe('—');
  });
});
