import { parseAdjustment, placementOfReport } from './placementNames';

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
