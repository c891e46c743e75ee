// Which media addresses the UI may load or send files to: https everywhere, plain http only on
// this machine's loopback (the local server serves its media over http). Credentials inside an
// address are never accepted.
const LOOPBACK_V4 = /^127\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/;

function isLoopbackHost(hostname: string): boolean {
  const host = hostname.toLowerCase();
  if (host === 'localhost' || host === '[::1]') return true;
  const m = LOOPBACK_V4.exec(host);
  return !!m && m.slice(1).every((part) => Number(part) <= 255);
}

/** The parsed address when the UI may use it for media, else null. */
export function safeMediaUrl(address: string | null | undefined): URL | null {
  if (!address) return null;
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return null;
  }
  if (url.username || url.password) return null;
  if (url.protocol === 'https:') return url;
  if (url.protocol === 'http:' && isLoopbackHost(url.hostname)) return url;
  return null;
}

export function isSafeMediaUrl(address: string | null | undefined): boolean {
  return safeMediaUrl(address) !== null;
}
