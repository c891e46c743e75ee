// Guarded creation of one list: the pending request lives in session storage before it leaves,
// one submission, check or recovery runs at a time, a definite failure frees the list and any
// other failure keeps the request pending until it is checked or reconciled. An answer that
// arrives after the scope changed only touches the slot of the scope it was sent from.
import { useCallback, useEffect, useRef, useState } from 'react';
import { childApi, type ChildResource } from '../../../../foundation/api/catalogue/childEntities';
import {
  clearPending,
  isDefiniteFailure,
  isPlatformId,
  readPending,
  writePending,
  type CreationRequest,
} from './guardedCreation';

export class GuardError extends Error {
  /** A text key of the `campaign` namespace. */
  readonly textKey: string;
  constructor(textKey: string) {
    super(textKey);
    this.textKey = textKey;
  }
}

export interface GuardedCreation {
  pending: CreationRequest | null;
  busy: boolean;
  submit: (values: Record<string, unknown>) => Promise<unknown>;
  check: () => Promise<unknown>;
  recover: (platformId: string) => Promise<unknown>;
  resume: (request: CreationRequest) => void;
}

type Send = (resource: ChildResource, body: Record<string, unknown>) => Promise<unknown>;

export function useGuardedCreation(
  storageKey: string,
  resource: ChildResource,
  onSettled: () => void,
  send: Send = childApi.create,
): GuardedCreation {
  const [pending, setPending] = useState<CreationRequest | null>(() => readPending(storageKey));
  const [busy, setBusy] = useState(false);
  const inFlight = useRef(false);
  const currentKey = useRef(storageKey);

  useEffect(() => {
    currentKey.current = storageKey;
    setPending(readPending(storageKey));
  }, [storageKey]);

  const run = useCallback(
    async (base: CreationRequest, flags: Partial<CreationRequest>) => {
      if (inFlight.current) throw new GuardError('childRecovery.busy');
      inFlight.current = true;
      setBusy(true);
      const slot = storageKey;
      const mine = () => currentKey.current === slot;
      writePending(slot, base);
      if (mine()) setPending(base);
      try {
        const answer = await send(resource, { ...base, ...flags });
        clearPending(slot);
        if (mine()) setPending(null);
        onSettled();
        return answer;
      } catch (error) {
        if (isDefiniteFailure(error)) {
          clearPending(slot);
          if (mine()) setPending(null);
          onSettled(); // the server closed the attempt: its unresolved list changed
        }
        throw error;
      } finally {
        inFlight.current = false;
        setBusy(false);
      }
    },
    [storageKey, resource, onSettled, send],
  );

  const submit = useCallback(
    (values: Record<string, unknown>) => {
      if (readPending(storageKey)) return Promise.reject(new GuardError('childRecovery.hint'));
      return run({ ...values, requestKey: crypto.randomUUID() }, {});
    },
    [run, storageKey],
  );

  const check = useCallback(() => {
    const request = readPending(storageKey);
    if (!request) return Promise.resolve(null);
    return run(request, { checkOnly: true });
  }, [run, storageKey]);

  const recover = useCallback(
    (platformId: string) => {
      const request = readPending(storageKey);
      if (!request) return Promise.resolve(null);
      if (!isPlatformId(platformId)) return Promise.reject(new GuardError('childRecovery.invalidId'));
      return run(request, { reconcilePlatformId: platformId.trim() });
    },
    [run, storageKey],
  );

  const resume = useCallback(
    (request: CreationRequest) => {
      writePending(storageKey, request);
      setPending(request);
    },
    [storageKey],
  );

  return { pending, busy, submit, check, recover, resume };
}
