import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { json, jwt, stubFetch } from '../identity/session/testing/fakeShell';

const realFetch = globalThis.fetch;

beforeEach(() => {
  vi.resetModules();
  localStorage.clear();
  sessionStorage.clear();
});
afterEach(() => {
  vi.useRealTimers();
  globalThis.fetch = realFetch;
});

async function renderSignedIn(access: (init: RequestInit) => Response | Promise<Response>) {
  const client = await import('../identity/session/sessionClient');
  client.storeRecord(
    { accessToken: jwt('alice'), refreshToken: 'r', idToken: '', expiresAt: Date.now() + 3_600_000, orgId: 'o1', scopes: ['launcher:ads:read'] },
    'acme · alice',
    false,
  );
  const calls = stubFetch({ 'GET /platform/products/ads/access': access });
  const { ProductAccessGate } = await import('./ProductAccessGate');
  render(
    <ProductAccessGate productId="ads">
      <div>the app</div>
    </ProductAccessGate>,
  );
  return calls;
}

describe('product access gate', () => {
  it('shows the app for a granting answer and sends the token and organisation', async () => {
    const calls = await renderSignedIn(() => json({ productId: 'ads', authorized: true }));
    expect(await screen.findByText('the app')).toBeInTheDocument();
    const headers = new Headers(calls[0].init.headers);
    expect(headers.get('Authorization')).toBe(`Bearer ${jwt('alice')}`);
    expect(headers.get('X-Enterprise-Id')).toBe('o1');
    expect(calls[0].url).toBe('http://127.0.0.1:8787/api/v1/platform/products/ads/access');
  });

  it.each([
    [() => json({ message: 'no' }, 403), '当前账号未获授权使用此应用，请联系管理员单独授权。'],
    [() => json({}, 500), '暂时无法验证应用授权，请重试。'],
    [() => json({ productId: 'ads', authorized: false }), '应用授权验证失败，请重试。'],
    [() => json({ productId: 'seller', authorized: true }), '应用授权验证失败，请重试。'],
    [() => Promise.reject(new TypeError('Failed to fetch')), 'Failed to fetch'],
  ])('refuses entry with the verdict text (%#)', async (access, text) => {
    await renderSignedIn(access);
    expect(await screen.findByText('无法进入此应用')).toBeInTheDocument();
    expect(screen.getByText(text)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '重新检查' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '退出当前账号' })).toBeInTheDocument();
    expect(screen.queryByText('the app')).toBeNull();
  });

  it('aborts a check still running after 10 seconds', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    // A server that never answers; the request ends only when it is aborted.
    const calls = await renderSignedIn(
      (init) =>
        new Promise<Response>((_, reject) =>
          init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))),
        ),
    );
    expect(await screen.findByText('正在验证应用授权')).toBeInTheDocument();
    await vi.waitFor(() => expect(calls).toHaveLength(1));
    await act(() => vi.advanceTimersByTimeAsync(9_900));
    expect(screen.queryByText('应用授权验证超时，请重试。')).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(await screen.findByText('应用授权验证超时，请重试。')).toBeInTheDocument();
  });

  it('lets the sign-in page show when nobody is signed in, without a check', async () => {
    const calls = stubFetch({});
    const { ProductAccessGate } = await import('./ProductAccessGate');
    render(
      <ProductAccessGate productId="ads">
        <div>sign-in</div>
      </ProductAccessGate>,
    );
    expect(await screen.findByText('sign-in')).toBeInTheDocument();
    expect(calls).toHaveLength(0);
  });
});
