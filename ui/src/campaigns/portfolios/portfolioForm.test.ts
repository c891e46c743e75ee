import { campaignsIn, formValid, newRequestId, type PortfolioForm } from './portfolioForm';

const base: PortfolioForm = { name: 'Spring', policy: 'DATE_RANGE', cap: '100', start: '2024-06-10', end: '2024-06-10' };

it.each([
  ['equal dates', base, true],
  ['end before start', { ...base, end: '2024-06-09' }, false],
  ['no cap without an amount', { ...base, policy: 'NO_CAP' as const, cap: '' }, true],
  ['monthly cap of 0', { ...base, policy: 'MONTHLY_RECURRING' as const, cap: '0' }, false],
  ['blank name', { ...base, name: '  ' }, false],
])('%s', (_name, form, valid) => {
  expect(formValid(form, true)).toBe(valid);
});

it('needs the confirmation', () => {
  expect(formValid(base, false)).toBe(false);
});

it('makes 21 hex request ids', () => {
  expect(newRequestId()).toMatch(/^[0-9a-f]{21}$/);
});

it('filters campaigns by portfolio', () => {
  const rows = [{ portfolioId: 'p1' }, { portfolioId: undefined }, { portfolioId: 'p2' }];
  expect(campaignsIn(rows, 'none')).toEqual([{ portfolioId: undefined }]);
  expect(campaignsIn(rows, 'p2')).toEqual([{ portfolioId: 'p2' }]);
  expect(campaignsIn(rows, 'all')).toHaveLength(3);
});
