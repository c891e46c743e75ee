import { describe, expect, it } from 'vitest';
import { isValidBusinessQuery } from './BusinessEntryPage';
import { parseBusinessLink } from './businessLink';
import { mapSourceAccount, SOURCE_TEXTS } from './sourceAccount';

const base = 'talvex-ads://business';

describe('business entry links', () => {
  it('keeps the view first and the ten parameters in their order, dropping empty ones', () => {
    expect(
      parseBusinessLink(
        `${base}?currency=USD&to=2024-05-10&view=reports&sku=&asin=B0X&shopId=s1&extra=1&from=2024-05-01`,
      ),
    ).toBe('/business?view=reports&shopId=s1&asin=B0X&from=2024-05-01&to=2024-05-10&currency=USD');
  });

  it.each([
    ['a 256-character sku', `${base}?view=overview&sku=${'a'.repeat(256)}`],
    ['equal dates', `${base}?view=overview&from=2024-02-29&to=2024-02-29`],
    ['upper-case scheme', `TALVEX-ADS://business?view=accounts`],
    ['encoded non-ASCII value', `${base}?view=overview&shopId=%E5%BA%97`],
  ])('accepts %s', (_name, link) => expect(parseBusinessLink(link)).not.toBeNull());

  it.each([
    ['from after to', `${base}?view=reports&from=2024-05-10&to=2024-05-01`],
    ['a path "/"', `${base}/?view=overview`],
    ['a 257-character sku', `${base}?view=overview&sku=${'a'.repeat(257)}`],
    ['a control character', `${base}?view=overview&asin=B0%0AX`],
    ['DEL', `${base}?view=overview&asin=B0%7F`],
    ['an unknown view', `${base}?view=campaigns`],
    ['no view', `${base}?shopId=1`],
    ['not a calendar date', `${base}?view=overview&from=2023-02-29`],
    ['a date in another form', `${base}?view=overview&to=2024-5-1`],
    ['another scheme', `talvex-seller://business?view=overview`],
    ['another host', `talvex-ads://sso?view=overview`],
    ['a user name', `talvex-ads://me@business?view=overview`],
    ['a port', `talvex-ads://business:9?view=overview`],
    ['a fragment', `${base}?view=overview#x`],
    ['an empty fragment', `${base}?view=overview#`],
    ['not a URL', `business?view=overview`],
  ])('ignores %s', (_name, link) => expect(parseBusinessLink(link)).toBeNull());

  it.each([
    ['view=overview&from=2024-01-01', true],
    ['view=reports&to=2024-13-01', false],
    ['from=2024-01-01', false],
    ['view=bogus', false],
  ])('the page accepts the query %s: %s', (query, ok) =>
    expect(isValidBusinessQuery(new URLSearchParams(query))).toBe(ok),
  );
});

describe('source account mapping', () => {
  const account = (id: string, over: Record<string, unknown> = {}) => ({
    id,
    shopId: 's1',
    isActive: true,
    authStatus: 'active',
    profileId: `p${id}`,
    marketplaceId: 'ATVPDKIKX0DER',
    ...over,
  });
  const accounts = [
    account('1'),
    account('2', { marketplaceId: 'A1PA6795UKMFR9' }),
    account('3', { shopId: 's2', authStatus: 'expired' }),
    account('4', { shopId: 's3', profileId: '' }),
  ];
  it.each([
    ['shopId=s1&marketplace=us', { account: accounts[0] }],
    ['shopId=s1&marketplaceId=A1PA6795UKMFR9', { account: accounts[1] }],
    ['shopId=s1', { error: SOURCE_TEXTS.several }],
    ['shopId=s2', { error: SOURCE_TEXTS.none }],
    ['shopId=s3', { error: SOURCE_TEXTS.none }],
    ['marketplace=US', { error: SOURCE_TEXTS.noShop }],
  ])('%s', (query, expected) =>
    expect(mapSourceAccount(new URLSearchParams(query), accounts)).toEqual(expected),
  );
});
