// The real local server for end-to-end tests: demo data, an in-memory database, test hooks and the
// simulated SSO providers, on the address the UI build talks to (127.0.0.1:8787).
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
export const repoDir = resolve(here, '../../..');
export const buildDir = resolve(process.env.TALVEX_BUILD_DIR ?? join(repoDir, 'build'));
export const serverBinary = join(buildDir, 'server', 'talvex-ads-server');

export const SERVER_ORIGIN = 'http://127.0.0.1:8787';
export const API = `${SERVER_ORIGIN}/api/v1`;
/** Demo users' password, passed to the server so tests do not depend on its default. */
export const DEMO_PASSWORD = process.env.TALVEX_DEMO_PASSWORD ?? 'talvex-demo';
export const DEMO = {
  company: 'demo',
  admin: 'admin',
  viewer: 'viewer',
  outsider: 'outsider',
} as const;
export const SSO_COMPANY = 'sso-demo';

/** Polls `check` until it returns a truthy value; fails naming `what` after the deadline. */
export async function until<T>(
  what: string,
  check: () => Promise<T> | T,
  timeoutMs = 20_000,
  intervalMs = 50,
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let last: unknown;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}${last ? `: ${String(last)}` : ''}`);
    }
    await new Promise((r) => setTimeout(r, intervalMs));
  }
}

export class LocalServer {
  private stderr = '';
  private constructor(readonly process: ChildProcess) {
    process.stderr?.on('data', (chunk: Buffer) => {
      this.stderr = (this.stderr + chunk.toString()).slice(-20_000);
    });
  }

  static async start(extraArgs: string[] = []): Promise<LocalServer> {
    if (!existsSync(serverBinary)) {
      throw new Error(`${serverBinary} is missing: build it first (make build)`);
    }
    const child = spawn(
      serverBinary,
      [
        '--listen',
        '127.0.0.1:8787',
        '--db',
        ':memory:',
        '--seed',
        'demo',
        '--test-hooks',
        '--sso-simulator',
        '--demo-password',
        DEMO_PASSWORD,
        '--quiet',
        ...extraArgs,
      ],
      { stdio: ['ignore', 'ignore', 'pipe'] },
    );
    const server = new LocalServer(child);
    let exited: number | null = null;
    child.once('exit', (code) => (exited = code ?? -1));
    await until(
      'the local server to answer',
      async () => {
        if (exited !== null) throw new Error(`server exited (${exited}): ${server.stderr}`);
        const res = await fetch(`${API}/auth/sso/enforce-status?company=demo`);
        return res.status > 0;
      },
      60_000,
    );
    return server;
  }

  get log(): string {
    return this.stderr;
  }

  /** A one-time launcher handoff ticket for a user, as the launcher would get one. */
  async mintHandoffTicket(
    username: string = DEMO.admin,
    company: string = DEMO.company,
  ): Promise<string> {
    const res = await fetch(`${API}/test-hooks/launcher-tickets`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ company, username }),
    });
    if (!res.ok) throw new Error(`minting a ticket failed: ${res.status} ${await res.text()}`);
    return ((await res.json()) as { ticket: string }).ticket;
  }

  async stop(): Promise<void> {
    if (this.process.exitCode !== null || this.process.signalCode !== null) return;
    const gone = new Promise<void>((r) => this.process.once('exit', () => r()));
    this.process.kill('SIGTERM');
    const timer = setTimeout(() => this.process.kill('SIGKILL'), 10_000);
    await gone;
    clearTimeout(timer);
  }
}
