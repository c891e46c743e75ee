import { adjustmentFailure, parseAdjustment, placementOfReport } from './placementNames';

it.each([
  ['Top of Search on-Amazon', 'PLACEMENT_TOP'],
  ['placementTop', 'PLACEMENT_TOP'],
  ['Other on-Amazon', 'PLACEMENT_REST_OF_SEARCH'],
  ['Detail Page on-Amazon', 'PLACEMENT_PRODUCT_PAGE'],
  ['Off Amazon', 'Off Amazon'],
])('report name %s maps to %s', (name, placement) => {
  expect(placementOfReport(name)).toBe(placement);
});

it.each([
  ['0', 0],
  ['900', 900],
  [' 45 ', 45],
  ['12.5', null],
  ['-1', null],
  ['901', null],
  ['', null],
])('adjustment %j reads as %s', (entry, value) => {
  expect(parseAdjustment(entry)).toBe(value);
});

it.each([
  [409, { code: 'version_conflict' }, 'stale'],
  [422, { code: 'platform_rejected' }, 'refused'],
  [409, { status: 'unknown' }, 'unknown'],
  [202, { status: 'unknown', changeId: 'c1' }, 'unknown'],
  [503, null, 'unknown'],
  [undefined, undefined, 'unknown'],
] as const)('a failed adjustment answered %s %j is %s', (status, body, expected) => {
  expect(adjustmentFailure(status, body)).toBe(expected);
});
