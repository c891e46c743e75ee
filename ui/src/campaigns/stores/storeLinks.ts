// Addresses the Stores page builds or checks.

const AMAZON_DOMAINS: Record<string, string> = {
  ATVPDKIKX0DER: 'amazon.com',
  A2EUQ1WTGCTBG2: 'amazon.ca',
  A1AM78C64UM0Y8: 'amazon.com.mx',
  A2Q3Y263D00KWC: 'amazon.com.br',
  A1F83G8C2ARO7P: 'amazon.co.uk',
  A1PA6795UKMFR9: 'amazon.de',
  A13V1IB3VIYZZH: 'amazon.fr',
  APJ6JRA9NG5V4: 'amazon.it',
  A1RKKUPIHCS9HS: 'amazon.es',
  A1805IZSGTT6HS: 'amazon.nl',
  A2NODRKZP88ZB9: 'amazon.se',
  A1C3SOZRARQ6R3: 'amazon.pl',
  A1VC38T7YXB528: 'amazon.co.jp',
  A39IBJ37TRP1C6: 'amazon.com.au',
  A21TJRUUN4KGV: 'amazon.in',
  A19VAU5U5O7RUS: 'amazon.sg',
  A2VIGQ35RCS4UG: 'amazon.ae',
};

/** The product page of an ASIN on the marketplace's own Amazon site (amazon.com when unknown). */
export function productUrl(asin: string, marketplaceId: string | null | undefined): string {
  const domain = AMAZON_DOMAINS[marketplaceId ?? ''] ?? 'amazon.com';
  return `https://www.${domain}/dp/${encodeURIComponent(asin)}`;
}

/** The trimmed address when it is an absolute http(s) URL with a host, else null. */
export function lookupUrl(text: string): string | null {
  const trimmed = text.trim();
  try {
    const u = new URL(trimmed);
    return (u.protocol === 'http:' || u.protocol === 'https:') && u.hostname ? trimmed : null;
  } catch {
    return null;
  }
}

/** Long ids show their first 16 characters and an ellipsis. */
export const shortId = (id: string): string => (id.length > 16 ? `${id.slice(0, 16)}…` : id);
