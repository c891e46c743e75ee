import { matchTypeKey, isNegativeMatch } from './matchType';
import { adGroupOptions, campaignOptions } from './parents';

const campaigns = [
  { id: 'c-0000123456', campaignName: 'Shoes', status: 'enabled', campaignType: 'sponsoredProducts', adAccountId: '1' },
  { id: 'c-0000999999', campaignName: '', name: 'Fallback', status: 'PAUSED', campaignType: 'sp' },
  { id: 'c-archived01', campaignName: 'Old', status: 'ARCHIVED', campaignType: 'sponsoredProducts' },
  { id: 'c-brands0001', campaignName: 'Brand', status: 'enabled', campaignType: 'sponsoredBrands' },
  { id: 'c-other00001', campaignName: 'Elsewhere', status: 'enabled', adAccountId: '2' },
  { id: 'c-nameless01', status: 'enabled' },
];

describe('parent options', () => {
  it('keep live campaigns of the account and type, labelled with the id tail', () => {
    expect(campaignOptions(campaigns, '1', 'sp')).toEqual([
      { value: 'c-0000123456', label: 'Shoes · 123456' },
      { value: 'c-0000999999', label: 'Fallback · 999999' },
      { value: 'c-nameless01', label: 'c-nameless01 · less01' },
    ]);
  });

  it('keep ad groups only under a qualifying campaign', () => {
    const groups = [
      { id: 'g-00000abcdef', name: 'Exact', campaignId: 'c-0000123456', state: 'enabled' },
      { id: 'g-000000000002', name: 'Under archived', campaignId: 'c-archived01', state: 'enabled' },
      { id: 'g-000000000003', name: 'Archived', campaignId: 'c-0000123456', state: 'archived' },
      { id: 'g-000000000004', campaignId: 'c-0000999999' },
    ];
    expect(adGroupOptions(groups, campaigns, '1', 'sp')).toEqual([
      { value: 'g-00000abcdef', label: 'Exact · Shoes · abcdef' },
      { value: 'g-000000000004', label: 'g-000000000004 · c-0000999999 · 000004' },
    ]);
  });

  it('are empty when the account has no live campaign of the type', () => {
    expect(adGroupOptions([{ id: 'g1', campaignId: 'c-brands0001' }], campaigns, '1', 'sd')).toEqual([]);
  });
});

it.each([
  ['exact_negative', 'negativeExact', true],
  ['NEGATIVE_EXACT', 'negativeExact', true],
  ['negativeExact', 'negativeExact', true],
  ['Phrase_Negative', 'negativePhrase', true],
  ['BROAD', 'broad', false],
])('match type %s reads as %s', (value, key, negative) => {
  expect(matchTypeKey(value)).toBe(key);
  expect(isNegativeMatch(value)).toBe(negative);
});
