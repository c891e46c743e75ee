import {
  applyScopePatch,
  deriveScope,
  fixedAttributionFor,
  isScopeReadyOf,
  offeredProfiles,
  preserveScope,
  scopeErrorOf,
  scopeKeyOf,
  scopedQueryKey,
  type AdAccount,
  type AdProfile,
} from './scopeModel';
import { isValidCustomRange, currentPreset, presetRange } from './datePresets';
import { isValidDate } from './dates';

const NOW = new Date('2024-03-01T05:00:00Z'); // still 29 February in Los Angeles

const accounts: AdAccount[] = [
  {
    id: 7,
    accountName: 'US shop',
    profileId: 9,
    marketplaceId: 'ATVPDKIKX0DER',
    currencyCode: 'USD',
    timezone: 'America/Los_Angeles',
  },
  { id: '8', accountName: 'EU shop', currencyCode: 'EUR', timezone: 'Europe/Berlin' },
  { id: '10', accountName: 'bare' },
];
const profiles: Record<string, AdProfile[]> = {
  '7': [
    {
      id: 9,
      countryCode: 'US',
      marketplaceId: 'ATVPDKIKX0DER',
      type: 'seller',
      currencyCode: 'USD',
      timezone: 'America/Los_Angeles',
    },
    { id: 99, countryCode: 'CA', marketplaceId: 'A2EUQ1WTGCTBG2', currencyCode: 'CAD' },
  ],
  '8': [
    { id: 81, countryCode: 'DE', accountInfo: { marketplaceStringId: 'A1PA6795UKMFR9' } },
    {
      id: 82,
      countryCode: 'FR',
      marketplaceId: 'A13V1IB3VIYZZH',
      currencyCode: 'EUR',
      timezone: 'Europe/Paris',
    },
  ],
  '10': [],
};

function run(search: string, opts: { accountsLoaded?: boolean; profilesLoaded?: boolean } = {}) {
  const query = new URLSearchParams(search);
  const account = accounts.find((a) => String(a.id) === query.get('adAccountId')) ?? null;
  const offered = offeredProfiles(account, account ? profiles[String(account.id)] : []);
  const derived = deriveScope({ query, accounts, profiles: offered, now: NOW });
  const error = scopeErrorOf({
    query,
    derived,
    accountsError: null,
    profilesError: null,
    accountsLoaded: opts.accountsLoaded ?? true,
    profilesLoaded: opts.profilesLoaded ?? true,
  });
  return {
    ...derived.scope,
    error,
    ready: isScopeReadyOf(derived, error),
    offered: offered.map((p) => String(p.id)),
  };
}

describe('scope derivation', () => {
  it.each([
    {
      name: 'no account: not ready, no time zone, default range in UTC',
      search: '',
      want: {
        adAccountId: null,
        profileId: null,
        timezone: null,
        currency: null,
        from: '2024-02-23',
        to: '2024-02-29',
        error: null,
        ready: false,
      },
    },
    {
      name: 'account with its own profile: profile taken from the account, only that one offered',
      search: 'adAccountId=7',
      want: {
        profileId: '9',
        marketplaceId: 'ATVPDKIKX0DER',
        currency: 'USD',
        timezone: 'America/Los_Angeles',
        from: '2024-02-22',
        to: '2024-02-28',
        ready: true,
        offered: ['9'],
      },
    },
    {
      name: 'profile not offered for an account that names its own',
      search: 'adAccountId=7&profileId=99',
      want: { profileId: '99', error: 'Invalid advertising profile', ready: false },
    },
    {
      name: 'missing account',
      search: 'adAccountId=404',
      want: { error: 'Invalid advertising account', ready: false, timezone: null },
    },
    {
      name: 'missing account while the list still loads is not an error yet',
      search: 'adAccountId=404',
      opts: { accountsLoaded: false },
      want: { error: null, ready: false },
    },
    {
      name: 'account without profile id: all profiles offered, no profile chosen is ready',
      search: 'adAccountId=8',
      want: {
        profileId: null,
        currency: 'EUR',
        timezone: 'Europe/Berlin',
        ready: true,
        offered: ['81', '82'],
      },
    },
    {
      name: 'marketplace from accountInfo; currency and zone fall back to the account',
      search: 'adAccountId=8&profileId=81',
      want: {
        marketplaceId: 'A1PA6795UKMFR9',
        currency: 'EUR',
        timezone: 'Europe/Berlin',
        ready: true,
      },
    },
    {
      name: 'profile values win over the account',
      search: 'adAccountId=8&profileId=82',
      want: { marketplaceId: 'A13V1IB3VIYZZH', timezone: 'Europe/Paris', ready: true },
    },
    {
      name: 'account without zone or currency: UTC and none',
      search: 'adAccountId=10',
      want: { timezone: 'UTC', currency: null, marketplaceId: null, ready: true },
    },
    {
      name: 'unknown attribution window reads as 7d without error',
      search: 'adAccountId=8&attributionWindow=3d',
      want: { attributionWindow: '7d', error: null },
    },
    {
      name: 'reversed range',
      search: 'adAccountId=8&from=2024-05-10&to=2024-05-01',
      want: { from: '2024-05-10', to: '2024-05-01', error: 'Invalid date range', ready: false },
    },
    {
      name: 'impossible date falls back to the default but blocks readiness',
      search: 'adAccountId=8&from=2024-02-01&to=2024-02-30',
      want: { from: '2024-02-01', to: '2024-02-29', error: 'Invalid date range', ready: false },
    },
    {
      name: 'valid dates and window kept',
      search: 'adAccountId=8&from=2024-01-01&to=2024-01-31&attributionWindow=14d',
      want: { from: '2024-01-01', to: '2024-01-31', attributionWindow: '14d', ready: true },
    },
  ])('$name', ({ search, opts, want }) => {
    expect(run(search, opts)).toMatchObject(want);
  });

  it('a chosen profile whose list has not arrived is neither an error nor ready', () => {
    const query = new URLSearchParams('adAccountId=8&profileId=82');
    const derived = deriveScope({ query, accounts, profiles: [], now: NOW });
    const error = scopeErrorOf({
      query,
      derived,
      accountsError: null,
      profilesError: null,
      accountsLoaded: true,
      profilesLoaded: false,
    });
    expect([error, isScopeReadyOf(derived, error)]).toEqual([null, false]);
  });

  it('request errors come first, accounts before profiles', () => {
    const query = new URLSearchParams('adAccountId=404&from=bad');
    const derived = deriveScope({ query, accounts, profiles: [], now: NOW });
    const base = { query, derived, accountsLoaded: true, profilesLoaded: true };
    expect(
      scopeErrorOf({
        ...base,
        accountsError: new Error('API 500 /ads/accounts: x'),
        profilesError: new Error('p'),
      }),
    ).toBe('API 500 /ads/accounts: x');
    expect(scopeErrorOf({ ...base, accountsError: null, profilesError: new Error('p') })).toBe('p');
  });

  it('writes the key with fields in record order and builds scoped keys', () => {
    const scope = deriveScope({
      query: new URLSearchParams('adAccountId=7'),
      accounts,
      profiles: profiles['7'],
      now: NOW,
    }).scope;
    const key = scopeKeyOf(scope);
    expect(key).toBe(
      '{"platform":"amazon","adAccountId":"7","profileId":"9","marketplaceId":"ATVPDKIKX0DER","currency":"USD","timezone":"America/Los_Angeles","from":"2024-02-22","to":"2024-02-28","attributionWindow":"7d"}',
    );
    expect(scopedQueryKey(key, ['sp-campaigns'], [{ page: 1 }])).toEqual([
      'ads',
      key,
      'sp-campaigns',
      { page: 1 },
    ]);
  });

  it.each([
    ['sp', undefined],
    ['sb', '14d'],
    ['SD', '14d'],
  ])('attribution window fixed for %s: %s', (type, want) => {
    expect(fixedAttributionFor(type)).toBe(want);
  });
});

describe('scope changes', () => {
  const base =
    'adAccountId=7&profileId=9&campaignId=1&adGroupId=2&entity=kw&search=x&status=paused&page=3&job=j&tab=all&from=2024-05-01';
  it.each([
    {
      name: 'another account drops the profile and page parameters',
      patch: { adAccountId: '8' },
      want: 'adAccountId=8&tab=all&from=2024-05-01',
    },
    {
      name: 'another profile keeps the account',
      patch: { profileId: '99' },
      want: 'adAccountId=7&profileId=99&tab=all&from=2024-05-01',
    },
    { name: 'same account keeps everything', patch: { adAccountId: '7' }, want: base },
    {
      name: 'account and profile together',
      patch: { adAccountId: '8', profileId: '81' },
      want: 'adAccountId=8&tab=all&from=2024-05-01&profileId=81',
    },
    {
      name: 'dates only',
      patch: { from: '2024-06-01', to: '2024-06-07' },
      want: base.replace('from=2024-05-01', 'from=2024-06-01') + '&to=2024-06-07',
    },
    {
      name: 'empty values delete',
      patch: { adAccountId: null, profileId: null },
      want: 'tab=all&from=2024-05-01',
    },
  ])('$name', ({ patch, want }) => {
    expect(applyScopePatch(new URLSearchParams(base), patch).toString()).toBe(want);
  });
});

describe('scope-preserving navigation', () => {
  const sp = '?adAccountId=7&profileId=9&from=2024-05-01&to=2024-05-07';
  it.each([
    ['/dashboard', sp, '/dashboard?from=2024-05-01&to=2024-05-07'],
    ['/', sp, '/?from=2024-05-01&to=2024-05-07'],
    ['/portfolios', sp, '/portfolios?adAccountId=7&profileId=9&from=2024-05-01&to=2024-05-07'],
    ['/portfolios', '?overviewAccountId=3&adAccountId=7&profileId=9', '/portfolios?adAccountId=3'],
    [
      '/sp/campaigns/5',
      sp,
      '/sp/campaigns/5?adAccountId=7&profileId=9&from=2024-05-01&to=2024-05-07',
    ],
    [
      '/reports/sb?x=1',
      '?adAccountId=7&attributionWindow=14d',
      '/reports/sb?x=1&adAccountId=7&attributionWindow=14d',
    ],
    ['/sb?adAccountId=8', sp, '/sb?adAccountId=8&from=2024-05-01&to=2024-05-07'],
    ['/sp?from=2024-01-01', sp, '/sp?from=2024-01-01&adAccountId=7&profileId=9&to=2024-05-07'],
    ['/business?view=overview', sp, '/business?view=overview'],
    ['/spx', sp, '/spx'],
    ['/portfolios/x', sp, '/portfolios/x'],
    ['/warnings', '', '/warnings'],
  ])('%s from %s', (dest, source, want) => {
    expect(preserveScope(dest, source)).toBe(want);
  });
});

describe('dates', () => {
  it.each([
    ['2024-02-29', true],
    ['2023-02-29', false],
    ['2024-02-30', false],
    ['2024-2-01', false],
    ['2024-13-01', false],
    ['20240101', false],
  ])('%s valid: %s', (text, want) => expect(isValidDate(text)).toBe(want));

  it.each([
    ['2024-01-01', '2024-12-31', true], // 366 days inclusive
    ['2024-01-01', '2025-01-01', false],
    ['2024-05-02', '2024-05-01', false],
    ['2024-05-01', '2024-05-01', true],
    ['2024-05-01', '', false],
  ])('custom range %s..%s ok: %s', (from, to, want) =>
    expect(isValidCustomRange(from, to)).toBe(want),
  );

  it('presets follow the calendar of the time zone', () => {
    const la = 'America/Los_Angeles';
    expect(presetRange('7d', la, NOW)).toEqual({ from: '2024-02-22', to: '2024-02-28' });
    expect(presetRange('7d', 'UTC', NOW)).toEqual({ from: '2024-02-23', to: '2024-02-29' });
    expect(presetRange('yesterday', la, NOW)).toEqual({ from: '2024-02-28', to: '2024-02-28' });
    expect(presetRange('month', la, NOW)).toEqual({ from: '2024-02-01', to: '2024-02-29' });
    expect(presetRange('last_month', la, NOW)).toEqual({ from: '2024-01-01', to: '2024-01-31' });
    expect(presetRange('ytd', la, NOW)).toEqual({ from: '2024-01-01', to: '2024-02-29' });
    expect(currentPreset({ from: '2024-02-15', to: '2024-02-28' }, la, undefined, NOW)).toBe('14d');
    expect(currentPreset({ from: '2024-02-15', to: '2024-02-27' }, la, undefined, NOW)).toBe(
      'custom',
    );
  });
});
