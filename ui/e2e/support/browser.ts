// The built UI in headless Chromium: `vite preview` serves ui/dist on 127.0.0.1:4173 (an origin
// the local server allows) and playwright-core drives Debian's Chromium.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { repoDir, until } from './server';

export const uiDir = join(repoDir, 'ui');
export const UI_ORIGIN = 'http://127.0.0.1:4173';

export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export class Preview {
  private constructor(readonly process: ChildProcess) {}

  static async start(): Promise<Preview> {
    if (!existsSync(join(uiDir, 'dist', 'index.html'))) {
      throw new Error('ui/dist is missing: run `npm run build` in ui/ first');
    }
    const child = spawn(
      join(uiDir, 'node_modules', '.bin', 'vite'),
      ['preview', '--host', '127.0.0.1', '--port', '4173', '--strictPort'],
      { cwd: uiDir, stdio: 'ignore', detached: true },
    );
    const preview = new Preview(child);
    let exited = false;
    child.once('exit', () => (exited = true));
    await until(
      'vite preview to serve the UI',
      async () => {
        if (exited) throw new Error('vite preview exited (is port 4173 taken?)');
        return (await fetch(`${UI_ORIGIN}/`)).ok;
      },
      60_000,
    );
    return preview;
  }

  async stop(): Promise<void> {
    if (this.process.exitCode !== null || this.process.signalCode !== null) return;
    const gone = new Promise<void>((r) => this.process.once('exit', () => r()));
    // vite runs in its own process group; end the group it leads.
    try {
      process.kill(-this.process.pid!, 'SIGTERM');
    } catch {
      this.process.kill('SIGTERM');
    }
    await gone;
  }
}

export function launchChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    args: CHROMIUM_ARGS,
  });
}

/** A fresh context (its own storage) and page at the UI. */
export async function openUi(
  browser: Browser,
  options: Parameters<Browser['newContext']>[0] = {},
): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ locale: 'zh-CN', ...options });
  const page = await context.newPage();
  await page.goto(UI_ORIGIN + '/');
  return { context, page };
}
