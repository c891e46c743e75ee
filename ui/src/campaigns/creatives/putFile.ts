// Sends a file straight to its upload address with a PUT (not through the API client: the
// address is the credential), reporting whole-percent progress; cancellable and timed out.
export type PutFailure =
  | { kind: 'status'; status: number }
  | { kind: 'timeout' }
  | { kind: 'network' }
  | { kind: 'cancelled' };

export class PutError extends Error {
  constructor(readonly failure: PutFailure) {
    super(failure.kind);
  }
}

export const PUT_TIMEOUT_MS = 120_000;

export function putFile(
  url: string,
  file: Blob,
  onProgress: (percent: number) => void,
  signal: AbortSignal,
  timeoutMs = PUT_TIMEOUT_MS,
): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal.aborted) {
      reject(new PutError({ kind: 'cancelled' }));
      return;
    }
    const xhr = new XMLHttpRequest();
    const onAbort = () => xhr.abort();
    signal.addEventListener('abort', onAbort, { once: true });
    const done = () => signal.removeEventListener('abort', onAbort);
    xhr.open('PUT', url);
    xhr.timeout = timeoutMs;
    xhr.setRequestHeader('Content-Type', file.type);
    xhr.upload.onprogress = (e) => {
      if (e.lengthComputable && e.total > 0) onProgress(Math.floor((e.loaded / e.total) * 100));
    };
    xhr.onload = () => {
      done();
      if (xhr.status >= 200 && xhr.status < 300) {
        onProgress(100);
        resolve();
      } else reject(new PutError({ kind: 'status', status: xhr.status }));
    };
    xhr.ontimeout = () => {
      done();
      reject(new PutError({ kind: 'timeout' }));
    };
    xhr.onerror = () => {
      done();
      reject(new PutError({ kind: 'network' }));
    };
    xhr.onabort = () => {
      done();
      reject(new PutError({ kind: 'cancelled' }));
    };
    xhr.send(file);
  });
}
