import { act, renderHook } from '@testing-library/react';
import { ApiError } from '../../../../foundation/api/request';
import { readPending } from './guardedCreation';
import { useGuardedCreation } from './useGuardedCreation';

beforeEach(() => sessionStorage.clear());

function setup(send: (resource: string, body: Record<string, unknown>) => Promise<unknown>, key = 'slot-a') {
  const settled = vi.fn();
  const hook = renderHook(({ slot }) => useGuardedCreation(slot, 'keywords', settled, send), {
    initialProps: { slot: key },
  });
  return { hook, settled };
}

it('keeps an open outcome pending and checks it with the same key', async () => {
  const bodies: Record<string, unknown>[] = [];
  const send = vi.fn(async (_r: string, body: Record<string, unknown>) => {
    bodies.push(body);
    if (bodies.length === 1) throw new ApiError('lost', 500);
    return { id: '1' };
  });
  const { hook, settled } = setup(send);
  await act(async () => {
    await expect(hook.result.current.submit({ keywordText: 'shoes' })).rejects.toThrow();
  });
  expect(hook.result.current.pending?.keywordText).toBe('shoes');
  expect(readPending('slot-a')).not.toBeNull();
  await act(async () => {
    await expect(hook.result.current.submit({ keywordText: 'again' })).rejects.toThrow('childRecovery.hint');
  });
  await act(async () => {
    await hook.result.current.check();
  });
  expect(bodies[1]).toEqual({ ...bodies[0], checkOnly: true });
  expect(hook.result.current.pending).toBeNull();
  expect(settled).toHaveBeenCalledTimes(1);
});

it.each([
  ['422', new ApiError('bad', 422, { code: 'invalid_bid' }), false],
  ['400 whose body says unknown', new ApiError('lost', 400, { status: 'unknown' }), true],
  ['409 whose body says unknown', new ApiError('lost', 409, { status: 'unknown' }), true],
])('after a %s the request is pending: %s', async (_name, error, kept) => {
  const { hook, settled } = setup(async () => {
    throw error;
  });
  await act(async () => {
    await expect(hook.result.current.submit({ keywordText: 'x' })).rejects.toBe(error);
  });
  expect(readPending('slot-a') !== null).toBe(kept);
  // A closed attempt leaves the unresolved list, so the list is read again.
  expect(settled).toHaveBeenCalledTimes(kept ? 0 : 1);
});

it('refuses a malformed reconciliation id without sending', async () => {
  const send = vi.fn(async () => {
    throw new ApiError('lost', 502);
  });
  const { hook } = setup(send);
  await act(async () => {
    await expect(hook.result.current.submit({ keywordText: 'x' })).rejects.toThrow();
  });
  await act(async () => {
    await expect(hook.result.current.recover('12345678901234567890')).rejects.toThrow('childRecovery.invalidId');
  });
  expect(send).toHaveBeenCalledTimes(1);
});

it('lands a late answer only in the slot it was sent from', async () => {
  let finish: (v: unknown) => void = () => {};
  const send = vi.fn(() => new Promise((resolve) => (finish = resolve)));
  const { hook } = setup(send);
  let submitted: Promise<unknown> = Promise.resolve();
  act(() => {
    submitted = hook.result.current.submit({ keywordText: 'x' });
  });
  sessionStorage.setItem('slot-b', JSON.stringify({ requestKey: 'other-scope' }));
  hook.rerender({ slot: 'slot-b' });
  await act(async () => {
    finish({ id: '1' });
    await submitted;
  });
  expect(readPending('slot-a')).toBeNull();
  expect(readPending('slot-b')?.requestKey).toBe('other-scope');
  expect(hook.result.current.pending?.requestKey).toBe('other-scope');
});
