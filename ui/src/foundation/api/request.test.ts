import { afterEach, describe, expect, it } from 'vitest';
import { storeRecord } from '../../identity/session/sessionClient';
import { jwt } from '../../identity/session/testing/fakeShell';
import { authEndpoints } from './catalogue/auth';
import { keywordsApi } from './catalogue/keywords';
import { call, fillPath } from './endpoint';
import { fixedQuery, optionalQuery } from './query';
import { ApiError, createRequest, request } from './request';

const realFetch = globalThis.fetch;
afterEach(() => {
  globalThis.fetch = realFetch;
  sessionStorage.clear();
  localStorage.clear();
});

interface Seen {
  url: string;
  method: string;
  headers: Headers;
  body: unknown;
}

/** A fetch that answers every call with one response and remembers what it was sent. */
function answer(make: () => Response) {
  const seen: Seen[] = [];
  const impl = (async (url: string, init: RequestInit = {}) => {
    seen.push({
      url,
      method: init.method ?? 'GET',
      headers: new Headers(init.headers),
      body: init.body,
    });
    expect(init.credentials).toBe('include');
    return make();
  }) as unknown as typeof fetch;
  return { seen, impl };
}

const core = (make: () => Response) => {
  const f = answer(make);
  return { ...f, request: createRequest({ base: 'http://api.test/', fetchImpl: f.impl }) };
};

describe('request core', () => {
  it('turns a failing status into an error with the path and body', async () => {
    const body = { message: 'boom', code: 'x' };
    const { request: r } = core(() => new Response(JSON.stringify(body), { status: 500 }));
    const error = (await r('/ads/campaigns?state=enabled').catch((e) => e)) as ApiError;
    expect(error).toBeInstanceOf(ApiError);
    expect(error.message).toBe(`API 500 /ads/campaigns?state=enabled: ${JSON.stringify(body)}`);
    expect(error.status).toBe(500);
    expect(error.responseBody).toEqual(body);
  });

  it('uses the status text when the body is empty and leaves responseBody absent', async () => {
    const { request: r } = core(() => new Response('', { status: 502, statusText: 'Bad Gateway' }));
    const error = (await r('/ads/campaigns').catch((e) => e)) as ApiError;
    expect(error.message).toBe('API 502 /ads/campaigns: Bad Gateway');
    expect('responseBody' in error).toBe(false);
  });

  it('resolves 204 with nothing and rejects an empty 200 with a parse error', async () => {
    await expect(core(() => new Response(null, { status: 204 })).request('/x')).resolves.toBeUndefined();
    const error = await core(() => new Response('', { status: 200 }))
      .request('/x')
      .catch((e) => e);
    expect(error).toBeInstanceOf(SyntaxError);
  });

  it('sends JSON with its content type, keeps a caller type, and leaves multipart alone', async () => {
    const c = core(() => new Response('{}'));
    await c.request('/a', { method: 'POST', body: '{"a":1}' });
    await c.request('/b', { method: 'POST', body: 'x', headers: { 'Content-Type': 'text/csv' } });
    const form = new FormData();
    form.append('file', new Blob(['png']), 'avatar.png');
    await c.request('/c', { method: 'POST', body: form });
    expect(c.seen.map((s) => s.headers.get('Content-Type'))).toEqual([
      'application/json',
      'text/csv',
      null,
    ]);
    expect(c.seen.map((s) => s.url)).toEqual([
      'http://api.test/api/v1/a',
      'http://api.test/api/v1/b',
      'http://api.test/api/v1/c',
    ]);
  });

  it.each([
    [20_000, 'Bearer '],
    [40_000, null],
  ])('a record that expired %i ms ago sends %s', async (ago, prefix) => {
    const token = jwt('alice');
    storeRecord(
      { accessToken: token, refreshToken: 'r', idToken: '', expiresAt: Date.now() - ago, orgId: 'o1' },
      null,
      false,
    );
    const f = answer(() => new Response('[]'));
    globalThis.fetch = f.impl;
    await request('/ads/campaigns');
    const headers = f.seen[0].headers;
    expect(headers.get('Authorization')).toBe(prefix ? `${prefix}${token}` : null);
    expect(headers.get('X-Enterprise-Id')).toBe(prefix ? 'o1' : null);
    expect([...headers.keys()].sort()).toEqual(prefix ? ['authorization', 'x-enterprise-id'] : []);
  });
});

describe('endpoints', () => {
  it('fills path parameters encoded and refuses a missing one', () => {
    expect(fillPath('/ads/shops/{shopId}/requests/{requestId}', { shopId: 'a/b', requestId: 7 })).toBe(
      '/ads/shops/a%2Fb/requests/7',
    );
    expect(() => fillPath('/notifications/{id}/read', {} as { id: string })).toThrow('"id"');
  });

  it('never sends the session headers to the session endpoints, even when asked to', async () => {
    storeRecord(
      { accessToken: jwt('alice'), refreshToken: 'r', idToken: '', expiresAt: Date.now() + 60_000, orgId: 'o1' },
      null,
      false,
    );
    const f = answer(() => new Response(null, { status: 204 }));
    globalThis.fetch = f.impl;
    await call(authEndpoints.signOut, { body: { refreshToken: 'r' } });
    await request('/auth/refresh', { method: 'POST', body: '{}', identity: 'session' });
    for (const seen of f.seen) {
      expect(seen.headers.get('Authorization')).toBeNull();
      expect(seen.headers.get('X-Enterprise-Id')).toBeNull();
    }
    expect(f.seen.map((s) => [s.method, s.url, s.body])).toEqual([
      ['POST', 'http://127.0.0.1:8787/api/v1/auth/logout', '{"refreshToken":"r"}'],
      ['POST', 'http://127.0.0.1:8787/api/v1/auth/refresh', '{}'],
    ]);
  });
});

describe('query strings', () => {
  it.each([
    [optionalQuery([['accountId', '1'], ['state', ''], ['x', null], ['on', false], ['n', 0]]), '?accountId=1&on=false&n=0'],
    [optionalQuery({ a: undefined }), ''],
    [fixedQuery([['cursor', ''], ['pageSize', 100]]), '?cursor=&pageSize=100'],
    [optionalQuery([['q', 'a b&c']]), '?q=a+b%26c'],
  ])('%s', (actual, expected) => expect(actual).toBe(expected));
});

describe('keyword bulk results', () => {
  const ids = ['k1', 'k2', 'k3'];
  const run = async (make: () => Response) => {
    globalThis.fetch = answer(make).impl;
    return keywordsApi.bulk(ids, 'pause');
  };

  it('makes one unknown item per id when the answer has no items', async () => {
    const result = await run(() => new Response(JSON.stringify({ updated: 2 })));
    expect(result).toMatchObject({ updated: 2, failed: 3, skipped: 0 });
    expect(result.items).toEqual(
      ids.map((id) => ({
        id,
        status: 'unknown',
        platformConfirmed: false,
        error: '服务未返回逐条结果，请同步后核对；不要重复提交整批。',
      })),
    );
  });

  it('keeps items as answered and reports a failed request per id', async () => {
    const items = ids.map((id) => ({ id, status: 'succeeded', platformConfirmed: true }));
    const ok = await run(() => new Response(JSON.stringify({ updated: 3, failed: 0, skipped: 0, items })));
    expect(ok.items).toEqual(items);
    const failed = await run(() => new Response('', { status: 503, statusText: 'Unavailable' }));
    expect(failed).toMatchObject({ updated: 0, failed: 3, skipped: 0 });
    expect(failed.items.every((i) => i.status === 'unknown' && i.error === 'API 503 /ads/keywords/bulk: Unavailable')).toBe(true);
  });
});
