// Everything inside is discarded and built afresh when the user or organisation changes (also to
// or from nobody): a sign-in, a sign-out and a change of organisation start a new tree.
import { Fragment, useEffect, useState } from 'react';
import type { ReactNode } from 'react';
import { onUserChanged, storedRecord } from '../identity/session/sessionClient';
import { userKeyOf } from '../identity/session/tokens';

const keyNow = () => userKeyOf(storedRecord()) ?? '';

export function IdentityBoundary({ children }: { children: ReactNode }) {
  const [key, setKey] = useState(keyNow);
  useEffect(() => {
    const off = onUserChanged((next) => setKey(next ?? ''));
    // A change between the first render and the subscription.
    setKey(keyNow());
    return off;
  }, []);
  return <Fragment key={key}>{children}</Fragment>;
}
