import { describe, expect, it } from 'vitest';
import type { CreationJob } from './creationJobsApi';
import { acceptPolled, canApprove, emptyForm, formFromInput, inputOf, stepValid, typeFromParam, unclearStep } from './wizardModel';

const job = (over: Partial<CreationJob> = {}): CreationJob => ({
  id: '7',
  version: 5,
  status: 'ready',
  input: inputOf(emptyForm('sponsoredProducts', '2026-01-01'), { accountId: '1', profileId: 'p' }),
  inputHash: 'h',
  previewExpiresAt: new Date(Date.now() + 60_000).toISOString(),
  steps: [],
  accountId: '1',
  ...over,
});

describe('step validity', () => {
  const base = { ...emptyForm('sponsoredProducts', '2026-01-01'), name: 'N', adGroupName: 'G', skuText: 'SKU-1' };
  it.each([
    [0, {}, true],
    [0, { name: '   ' }, false],
    [0, { startDate: '' }, false],
    [1, { budget: '0' }, false],
    [1, { budget: '12.5' }, true],
    [2, {}, true],
    [2, { skuText: '\n \n' }, false],
    [2, { bid: '0.001' }, false],
    [2, { targeting: 'keywords', keywordText: '' }, false],
    [2, { targeting: 'keywords', keywordText: 'shoes\nshoes' }, false],
    [2, { targeting: 'keywords', keywordText: 'shoes\tPHRASE\t0.40' }, true],
    [2, { targeting: 'products', asinText: 'B000000001' }, true],
    [2, { targeting: 'products', asinText: 'nope' }, false],
  ] as const)('step %i with %j → %s', (step, change, valid) => {
    expect(stepValid({ ...base, ...change }, step)).toBe(valid);
  });
});

describe('polled jobs', () => {
  it('replace the shown job only with the same id and a version not lower', () => {
    const shown = job();
    expect(acceptPolled(shown, job({ version: 5 }))).toBe(true);
    expect(acceptPolled(shown, job({ version: 6, status: 'running' }))).toBe(true);
    expect(acceptPolled(shown, job({ version: 4, status: 'queued' }))).toBe(false);
    expect(acceptPolled(shown, job({ id: '8', version: 9 }))).toBe(false);
    expect(acceptPolled(null, job())).toBe(false);
  });
});

describe('approval', () => {
  it('is offered only while ready with an unexpired preview', () => {
    expect(canApprove(job())).toBe(true);
    expect(canApprove(job({ previewExpiresAt: new Date(Date.now() - 1).toISOString() }))).toBe(false);
    expect(canApprove(job({ status: 'draft' }))).toBe(false);
    expect(canApprove(job({ inputHash: null }))).toBe(false);
  });
});

describe('input round trip', () => {
  it('keeps lists only for the chosen targeting and rebuilds the keyword lines', () => {
    const form = {
      ...emptyForm('sponsoredProducts', '2026-01-01'),
      targeting: 'keywords' as const,
      keywordText: 'shoes\tbroad\t0.75',
      asinText: 'B000000001',
    };
    const input = inputOf(form, { accountId: '1', profileId: 'p' });
    expect(input.asins).toEqual([]);
    expect(input.keywords).toEqual([{ text: 'shoes', match: 'BROAD', bid: '0.75' }]);
    const back = formFromInput(input);
    expect(back.keywordText).toBe('shoes\tBROAD\t0.75');
    expect(back.defaultMatch).toBe('BROAD');
  });

  it('reads unknown types as Sponsored Products and finds the first unclear step', () => {
    expect(typeFromParam('nonsense')).toBe('sponsoredProducts');
    const j = job({
      status: 'unknown',
      steps: [
        { key: 'campaign', state: 'succeeded', platformId: '1' },
        { key: 'adGroup', state: 'running', platformId: null },
      ],
    });
    expect(unclearStep(j)?.key).toBe('adGroup');
  });
});
