import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../foundation/api/request';
import { storageKey } from './attempt';
import { POLL_INTERVAL_MS, UNSUPPORTED_SERVER, useAuthorization, type AuthorizationApi } from './useAuthorization';

const ID = 'r'.repeat(43);
const OTHER = 'o'.repeat(43);

function setup(progress: AuthorizationApi['authorizationProgress'], authorize?: AuthorizationApi['authorize']) {
  const api: AuthorizationApi = {
    authorize: authorize ?? vi.fn(async () => ({ requestId: ID, expiresAt: Date.now() + 900_000 })),
    authorizationProgress: vi.fn(progress),
    authorizationConsent: vi.fn(async () => ({ url: 'http://127.0.0.1/consent?state=x' })),
  };
  const onCompleted = vi.fn();
  const openLink = vi.fn(async () => {});
  const hook = renderHook(() => useAuthorization({ orgId: '1', onCompleted, api, openLink }));
  return { api, onCompleted, openLink, hook };
}

const flush = async (ms = 0) => {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
};

beforeEach(() => {
  vi.useFakeTimers();
  sessionStorage.clear();
});
afterEach(() => vi.useRealTimers());

describe('authorization hook', () => {
  it('starts in seller mode, polls 2 s after each answer and completes once', async () => {
    const answers = [{ status: 'awaiting_consent' }, { status: 'processing' }, { status: 'completed', accountId: '9' }];
    const { api, onCompleted, openLink, hook } = setup(async () => answers.shift()!);
    await act(() => hook.result.current.start('5', 'seller'));
    expect(openLink).toHaveBeenCalledWith(`talvex-seller://shops/5/authorize?request=${ID}&provider=amazon-ads`);
    expect(sessionStorage.getItem(storageKey('1'))).not.toBeNull();
    await flush();
    expect(hook.result.current.session?.status).toBe('awaiting_consent');
    await flush(POLL_INTERVAL_MS - 1);
    expect(api.authorizationProgress).toHaveBeenCalledTimes(1);
    await flush(1);
    expect(hook.result.current.session?.status).toBe('processing');
    await flush(POLL_INTERVAL_MS);
    expect(hook.result.current.session).toMatchObject({ status: 'completed', accountId: '9' });
    expect(onCompleted).toHaveBeenCalledWith('9');
    expect(sessionStorage.getItem(storageKey('1'))).toBeNull();
    await flush(POLL_INTERVAL_MS * 3);
    expect(api.authorizationProgress).toHaveBeenCalledTimes(3);
  });

  it('keeps polling after a 500 and ends the attempt on a 404', async () => {
    const failures = [new ApiError('server down', 500), new ApiError('authorization request not found', 404)];
    const { api, hook } = setup(async () => {
      throw failures.shift();
    });
    await act(() => hook.result.current.start('5', 'manual'));
    await flush();
    expect(hook.result.current.pollError).toBe('server down');
    expect(hook.result.current.session?.status).toBe('awaiting_seller');
    await flush(POLL_INTERVAL_MS);
    expect(hook.result.current.session).toMatchObject({ status: 'failed', message: 'authorization request not found' });
    expect(sessionStorage.getItem(storageKey('1'))).toBeNull();
    await flush(POLL_INTERVAL_MS * 2);
    expect(api.authorizationProgress).toHaveBeenCalledTimes(2);
  });

  it('drops an answer for another request', async () => {
    const { hook } = setup(async () => ({ requestId: OTHER, status: 'completed', accountId: '1' }));
    await act(() => hook.result.current.start('5', 'manual'));
    await flush();
    expect(hook.result.current.session?.status).toBe('awaiting_seller');
  });

  it('refuses a start answer without the request fields', async () => {
    const { hook } = setup(async () => ({}), vi.fn(async () => ({ requestId: ID })));
    await act(() => hook.result.current.start('5', 'manual'));
    expect(hook.result.current.error).toBe(UNSUPPORTED_SERVER);
    expect(hook.result.current.session).toBeNull();
  });

  it('restores a stored attempt after a reload and resumes polling', async () => {
    sessionStorage.setItem(storageKey('1'), JSON.stringify({ shopId: '5', requestId: ID, expiresAt: 1, mode: 'manual' }));
    const { api, hook } = setup(async () => ({ status: 'awaiting_consent' }));
    expect(hook.result.current.session?.status).toBe('awaiting_seller');
    await flush();
    expect(api.authorizationProgress).toHaveBeenCalledWith('5', ID);
    expect(hook.result.current.session?.status).toBe('awaiting_consent');
  });
});
