import { useEffect, useState } from 'react';

/** True from `expiresAt` on (at once when already past); a new time resets it. */
export function useExpiry(expiresAt: string | undefined | null): boolean {
  const [expired, setExpired] = useState<{ at: string | null | undefined; done: boolean }>({ at: expiresAt, done: false });
  useEffect(() => {
    setExpired({ at: expiresAt, done: false });
    if (!expiresAt) return;
    const at = Date.parse(expiresAt);
    if (!Number.isFinite(at)) return;
    const timer = setTimeout(() => setExpired({ at: expiresAt, done: true }), Math.max(0, at - Date.now()));
    return () => clearTimeout(timer);
  }, [expiresAt]);
  return expired.at === expiresAt && expired.done;
}
