import { rowOffer, validBid, validName } from './rowRules';

it.each([
  ['group', 'sp', false, undefined, { edit: 'nameAndBid', toggle: true, archive: true }],
  ['group', 'sb', false, undefined, { edit: 'name', toggle: true, archive: true }],
  ['ad', 'sb', false, undefined, { edit: null, toggle: false, archive: false }],
  ['keyword', 'sp', true, undefined, { edit: null, toggle: true, archive: true }],
  ['keyword', 'sb', true, undefined, { edit: null, toggle: false, archive: true }],
  ['target', 'sd', true, 'campaign', { edit: null, toggle: false, archive: false }],
  ['target', 'sb', true, 'campaign', { edit: null, toggle: true, archive: true }],
  ['target', 'sd', false, undefined, { edit: 'bid', toggle: true, archive: true }],
] as const)('%s on %s (negative %s, level %s)', (kind, type, negative, level, expected) => {
  expect(rowOffer(kind, type, negative, level)).toMatchObject(expected);
});

it('archives keywords with the campaign scope, other rows with their own delete scope', () => {
  expect(rowOffer('keyword', 'sp', false).scope).toEqual({
    manage: 'ads:campaign:manage',
    remove: 'ads:campaign:manage',
  });
  expect(rowOffer('group', 'sp', false).scope.remove).toBe('ads:ad-group:delete');
  expect(rowOffer('ad', 'sd', false).scope.manage).toBe('ads:ad:manage');
});

it.each([
  ['  Summer  ', 'Summer'],
  ['', null],
  ['x'.repeat(256), 'x'.repeat(256)],
  [` ${'x'.repeat(257)} `, null],
])('name %j', (text, name) => {
  expect(validName(text)).toBe(name);
});

it.each([
  ['1.25', 1.25],
  ['12.345', 12.345],
  ['0', null],
  ['-1', null],
  ['abc', null],
  ['', null],
])('bid %j', (text, bid) => {
  expect(validBid(text)).toBe(bid);
});
