// Starts the real shell (build/shell/talvex-ads --automation) under WebKitWebDriver and offers
// helpers to drive it: script in the page, bridge calls, window geometry, second starts.
// Needs a display (Xvfb) and a D-Bus session bus, as scripts/test-e2e-shell provides.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { WebKitDriver, waitFor, type Json, type WebDriverSession } from './webdriver';

const here = dirname(fileURLToPath(import.meta.url));
export const repoDir = resolve(here, '../../..');
export const buildDir = resolve(process.env.TALVEX_BUILD_DIR ?? join(repoDir, 'build'));
export const shellBinary = join(buildDir, 'shell', 'talvex-ads');

export interface ShellOptions {
  // Arguments before --automation (a first start's deep link must be the first argument).
  args?: string[];
  env?: NodeJS.ProcessEnv;
  // Runs before the shell starts, with its environment (temporary XDG directories).
  prepare?: (env: NodeJS.ProcessEnv) => void;
}

export interface StartResult {
  code: number | null;
  ms: number;
  stderr: string;
}

function parentOf(pid: number): number | undefined {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return undefined;
  }
}

// Processes started by `parent` whose executable is the shell.
function shellChildren(parent: number): number[] {
  const found: number[] = [];
  for (const entry of readdirSync('/proc')) {
    const pid = Number(entry);
    if (!Number.isInteger(pid) || parentOf(pid) !== parent) continue;
    try {
      if (readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === 'talvex-ads') found.push(pid);
    } catch {
      // gone already
    }
  }
  return found;
}

// Running, and not a zombie waiting to be reaped.
export function alive(pid: number): boolean {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return false;
  }
}

export class Shell {
  private constructor(
    readonly driver: WebKitDriver,
    readonly session: WebDriverSession,
    readonly pid: number,
    readonly env: NodeJS.ProcessEnv,
    private readonly home: string,
  ) {}

  static async start(options: ShellOptions = {}): Promise<Shell> {
    const home = mkdtempSync(join(tmpdir(), 'talvex-shell-e2e-'));
    const env: NodeJS.ProcessEnv = {
      ...process.env,
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CACHE_HOME: join(home, 'cache'),
      XDG_CONFIG_HOME: join(home, 'config'),
      TALVEX_SESSION_RUNTIME_DIR: join(home, 'runtime'),
      ...options.env,
    };
    options.prepare?.(env);
    const driver = await WebKitDriver.start(env);
    try {
      const session = await driver.newSession({
        'webkitgtk:browserOptions': {
          binary: shellBinary,
          args: [...(options.args ?? []), '--automation'],
        },
      } as Json);
      const [pid] = shellChildren(driver.process.pid!);
      if (!pid) throw new Error('the shell process was not found under WebKitWebDriver');
      return new Shell(driver, session, pid, env, home);
    } catch (error) {
      await driver.stop();
      rmSync(home, { recursive: true, force: true });
      throw error;
    }
  }

  get home_dir(): string {
    return this.home;
  }

  exec<T = Json>(body: string, ...args: Json[]): Promise<T> {
    return this.session.execute<T>(body, args);
  }

  // window.talvexShell.invoke in the page: {ok, value} or {ok: false, error}.
  invoke(command: string, args?: Json): Promise<{ ok: boolean; value?: Json; error?: Json }> {
    return this.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.talvexShell.invoke(arguments[0], arguments[1] === null ? undefined : arguments[1]).then(
         (value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
      [command, args ?? null],
    );
  }

  // Records every payload of the named events in the page (see recorded()).
  async record(...events: string[]): Promise<void> {
    await this.exec(
      `window.__recorded = window.__recorded || [];
       for (const name of arguments[0])
         window.talvexShell.listen(name, (payload) => window.__recorded.push([name, payload]));`,
      events,
    );
  }

  recorded(): Promise<[string, Json][]> {
    return this.exec('return window.__recorded || [];');
  }

  waitForPage(): Promise<true> {
    return waitFor('the UI root to render', () =>
      this.exec<boolean>(
        `const root = document.getElementById('root');
         return !!(root && root.firstElementChild) && !!window.talvexShell;`,
      ),
    );
  }

  // Shows one of the UI's own files that is not a page (a locale file): the bridge is there but no
  // UI code runs that could drain the queues or answer events before the test does.
  async openBarePage(): Promise<void> {
    const locales = join(repoDir, 'ui', 'dist', 'locales', 'zh-CN');
    const file = existsSync(locales)
      ? readdirSync(locales).find((name) => name.endsWith('.json'))
      : undefined;
    await this.session.navigate(`talvex-app://localhost/locales/zh-CN/${file ?? 'common.json'}`);
    await waitFor('the bridge on the bare page', () =>
      this.exec<boolean>(
        "return typeof window.talvexShell === 'object' && !document.getElementById('root');",
      ),
    );
  }

  // Starts the program a second time with `args`, as a user or a sibling would.
  startAgain(args: string[], env: NodeJS.ProcessEnv = {}): Promise<StartResult> {
    const started = Date.now();
    return new Promise((resolvePromise, reject) => {
      const child = spawn(shellBinary, args, {
        env: { ...this.env, ...env },
        stdio: ['ignore', 'ignore', 'pipe'],
      });
      let stderr = '';
      child.stderr?.on('data', (chunk: Buffer) => (stderr += chunk));
      child.once('error', reject);
      child.once('exit', (code) => resolvePromise({ code, ms: Date.now() - started, stderr }));
    });
  }

  async close(): Promise<void> {
    try {
      await this.session.delete();
    } catch {
      // the shell may be gone already
    }
    await this.driver.stop();
    // The next test's shell must not find this one still holding the single-instance name.
    if (alive(this.pid)) process.kill(this.pid, 'SIGTERM');
    await waitFor('the shell to exit', () => !alive(this.pid), 10_000);
    rmSync(this.home, { recursive: true, force: true });
  }
}
