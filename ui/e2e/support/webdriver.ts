// A small W3C WebDriver client over fetch, and a WebKitWebDriver process to talk to.
import { spawn, type ChildProcess } from 'node:child_process';
import { createServer } from 'node:net';

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

export interface WindowRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

// Polls until check returns a value other than undefined/false, or fails after timeoutMs.
export async function waitFor<T>(
  what: string,
  check: () => Promise<T | undefined | false> | T | undefined | false,
  timeoutMs = 10_000,
  intervalMs = 50,
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let lastError: unknown;
  for (;;) {
    try {
      const value = await check();
      if (value !== undefined && value !== false) return value as T;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > deadline)
      throw new Error(`timed out waiting for ${what}${lastError ? `: ${String(lastError)}` : ''}`);
    await new Promise((resolve) => setTimeout(resolve, intervalMs));
  }
}

export async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}

export class WebDriverError extends Error {
  constructor(
    readonly error: string,
    message: string,
  ) {
    super(`${error}: ${message}`);
  }
}

export class WebDriverSession {
  constructor(
    private readonly base: string,
    readonly id: string,
  ) {}

  private async command(method: string, path: string, body?: Json): Promise<Json> {
    const response = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: body === undefined ? undefined : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = (await response.json()) as { value: Json };
    const value = answer.value as { error?: string; message?: string } | Json;
    if (!response.ok && value && typeof value === 'object' && 'error' in value)
      throw new WebDriverError(String(value.error), String(value.message ?? ''));
    return answer.value;
  }

  // Runs a function body in the page; `arguments` holds args.
  execute<T = Json>(script: string, args: Json[] = []): Promise<T> {
    return this.command('POST', '/execute/sync', { script, args }) as Promise<T>;
  }

  // Runs a function body whose last argument is a callback to call with the result.
  executeAsync<T = Json>(script: string, args: Json[] = []): Promise<T> {
    return this.command('POST', '/execute/async', { script, args }) as Promise<T>;
  }

  async windowRect(): Promise<WindowRect> {
    return (await this.command('GET', '/window/rect')) as unknown as WindowRect;
  }

  async setWindowRect(rect: Partial<WindowRect>): Promise<WindowRect> {
    return (await this.command('POST', '/window/rect', rect as Json)) as unknown as WindowRect;
  }

  async title(): Promise<string> {
    return (await this.command('GET', '/title')) as string;
  }

  async url(): Promise<string> {
    return (await this.command('GET', '/url')) as string;
  }

  async navigate(url: string): Promise<void> {
    await this.command('POST', '/url', { url });
  }

  async findCss(selector: string): Promise<string> {
    const found = (await this.command('POST', '/element', {
      using: 'css selector',
      value: selector,
    })) as Record<string, string>;
    return Object.values(found)[0];
  }

  async click(element: string): Promise<void> {
    await this.command('POST', `/element/${element}/click`, {});
  }

  async closeWindow(): Promise<void> {
    await this.command('DELETE', '/window');
  }

  async delete(): Promise<void> {
    await this.command('DELETE', '');
  }
}

// A WebKitWebDriver process on a free loopback port.
export class WebKitDriver {
  private constructor(
    readonly process: ChildProcess,
    readonly base: string,
  ) {}

  static async start(env: NodeJS.ProcessEnv): Promise<WebKitDriver> {
    const port = await freePort();
    const child = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      env,
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    child.stderr?.on('data', (chunk: Buffer) => process.stderr.write(`[webdriver] ${chunk}`));
    const driver = new WebKitDriver(child, `http://127.0.0.1:${port}`);
    await waitFor('WebKitWebDriver to answer', async () => {
      if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${child.exitCode}`);
      const response = await fetch(`${driver.base}/status`);
      const status = (await response.json()) as { value?: { ready?: boolean } };
      return status.value?.ready === true;
    });
    return driver;
  }

  async newSession(capabilities: Json): Promise<WebDriverSession> {
    const response = await fetch(`${this.base}/session`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ capabilities: { alwaysMatch: capabilities } }),
    });
    const answer = (await response.json()) as {
      value: { sessionId?: string; error?: string; message?: string };
    };
    if (!response.ok || !answer.value.sessionId)
      throw new WebDriverError(
        answer.value.error ?? 'session not created',
        answer.value.message ?? '',
      );
    return new WebDriverSession(this.base, answer.value.sessionId);
  }

  async stop(): Promise<void> {
    if (this.process.exitCode !== null || this.process.signalCode !== null) return;
    const exited = new Promise((resolve) => this.process.once('exit', resolve));
    this.process.kill('SIGTERM');
    await exited;
  }
}
