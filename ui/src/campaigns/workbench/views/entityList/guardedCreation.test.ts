import { ApiError } from '../../../../foundation/api/request';
import {
  belongsToList,
  clearPending,
  isDefiniteFailure,
  isPlatformId,
  pendingKey,
  readPending,
  userKey,
  writePending,
} from './guardedCreation';

describe('failure classes', () => {
  it.each([
    ['500 without a body', new ApiError('x', 500), false],
    ['400 whose body says unknown', new ApiError('x', 400, { status: 'unknown' }), false],
    ['409 whose body says unknown', new ApiError('x', 409, { status: 'unknown' }), false],
    ['422', new ApiError('x', 422, { code: 'invalid_bid' }), true],
    ['404 for an unseen key', new ApiError('x', 404, { status: 'rejected' }), true],
    ['409 whose body says rejected', new ApiError('x', 409, { status: 'rejected' }), true],
    ['a network failure', new TypeError('Failed to fetch'), false],
  ])('%s', (_name, error, definite) => {
    expect(isDefiniteFailure(error)).toBe(definite);
  });
});

describe('pending creation storage', () => {
  const scope = { organisationId: '7', userId: null, accountId: '3', profileId: 'p1' };

  it('keys by organisation, user, account, profile and list', () => {
    expect(userKey(scope)).toBe('["ads-audience-attempt","7","unavailable","3","p1"]');
    expect(JSON.parse(pendingKey(scope, 'sp-keywords'))).toEqual([
      'ads-child-attempt',
      userKey(scope),
      'sp-keywords',
    ]);
    expect(pendingKey(scope, 'sp-keywords')).not.toBe(pendingKey({ ...scope, profileId: 'p2' }, 'sp-keywords'));
  });

  it('round-trips a request and ignores what is not one', () => {
    const key = pendingKey(scope, 'sp-keywords');
    writePending(key, { requestKey: 'k-1', keywordText: 'shoes' });
    expect(readPending(key)).toEqual({ requestKey: 'k-1', keywordText: 'shoes' });
    sessionStorage.setItem(key, '{not json');
    expect(readPending(key)).toBeNull();
    clearPending(key);
    expect(readPending(key)).toBeNull();
  });
});

it.each([
  ['1234567890123456789', true],
  ['12345678901234567890', false],
  ['12a4', false],
  ['', false],
])('reconciliation id %s is accepted: %s', (id, ok) => {
  expect(isPlatformId(id)).toBe(ok);
});

describe('which unresolved requests a list shows', () => {
  it.each([
    [{ campaignType: 'sponsoredProducts', isNegative: false }, 'sp-keywords', true],
    [{ campaignType: 'sponsoredProducts', isNegative: true }, 'sp-keywords', false],
    [{ campaignType: 'sponsoredProducts', isNegative: true }, 'sp-negative-keywords', true],
    [{ campaignType: 'sponsoredProducts', isNegative: true, level: 'campaign' }, 'sp-negative-keywords', false],
    [{ campaignType: 'sponsoredProducts', level: 'campaign' }, 'sp-campaign-negative-keywords', true],
    [{ campaignType: 'sponsoredBrands' }, 'sp-keywords', false],
    [{ campaignType: 'sponsoredDisplay', category: { categoryId: '12' } }, 'sd-targets', false],
    [{ campaignType: 'sponsoredDisplay', category: { categoryId: '12' } }, 'sd-refined-targets', true],
  ])('%j in %s: %s', (request, list, shown) => {
    const type = list.slice(0, 2) as 'sp' | 'sb' | 'sd';
    expect(belongsToList(request, list, type)).toBe(shown);
  });
});
