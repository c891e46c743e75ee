// Peers of the frame's end-to-end tests beyond the shared support: the built UI and the harness
// pages served from one origin (vite preview serves only the UI), sign-in and notifications on
// demand through the server's test hook.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { createServer, type Server } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import type { Page } from 'playwright-core';
import { API, DEMO, DEMO_PASSWORD, repoDir, until } from '../support/server';

export const distDir = join(repoDir, 'ui', 'dist');
export const UI_PORT = 4173;
/** The UI origin the local server allows; the harness pages share it (and so the session). */
export const UI = `http://127.0.0.1:${UI_PORT}`;
/**
 * The same pages on another site than the server (localhost against 127.0.0.1), as a web view
 * whose page and server are cross-site sees them: the session cookie is neither set nor sent.
 */
export const CROSS_SITE_UI = `http://localhost:${UI_PORT}`;

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
};

/** Builds the harness pages into a private directory; returns it and its remover. */
export async function buildHarness(): Promise<{ dir: string; remove: () => void }> {
  const dir = mkdtempSync(join(tmpdir(), 'talvex-harness-'));
  const child = spawn(
    process.execPath,
    [
      join(repoDir, 'ui/node_modules/vite/bin/vite.js'),
      'build',
      '--config',
      'e2e/harness/vite.config.ts',
    ],
    {
      cwd: join(repoDir, 'ui'),
      env: { ...process.env, TALVEX_HARNESS_OUT: dir },
      stdio: ['ignore', 'ignore', 'pipe'],
    },
  );
  let err = '';
  child.stderr!.on('data', (d) => (err += d));
  const code = await new Promise<number | null>((r) => child.once('exit', r));
  if (code !== 0) throw new Error(`harness build failed: ${err}`);
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

/** The built UI with its fallback to index.html, and the harness pages under /__harness/. */
export async function serveUi(harnessDir = ''): Promise<Server> {
  if (!existsSync(join(distDir, 'index.html')))
    throw new Error('no ui/dist; run the UI build first');
  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url ?? '/', UI).pathname));
    const [root, rel] = path.startsWith('/__harness/')
      ? [harnessDir, path.slice('/__harness/'.length)]
      : [distDir, path.slice(1)];
    const file = join(root, rel);
    try {
      if (!file.startsWith(root)) throw new Error('outside');
      const body = await readFile(file);
      res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
      res.end(body);
    } catch {
      if (extname(path) && !path.endsWith('.html')) {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, { 'Content-Type': TYPES['.html'] });
      res.end(await readFile(join(root === harnessDir ? harnessDir : distDir, 'index.html')));
    }
  });
  await new Promise<void>((r) => server.listen(UI_PORT, '127.0.0.1', r));
  return server;
}

/** Signs in through the sign-in page and waits for the frame. */
export async function signIn(page: Page, username: string, origin = UI): Promise<void> {
  await page.goto(origin + '/');
  await page.getByLabel('公司名称').fill(DEMO.company);
  await page.getByLabel('用户名').fill(username);
  await page.getByLabel('密码', { exact: true }).fill(DEMO_PASSWORD);
  await page.getByRole('button', { name: '登录', exact: true }).click();
  // The sign-in page may offer to remember the password; decline when it does.
  const frame = page.getByTestId('app-frame');
  const decline = page.getByRole('button', { name: '不保存' });
  await until('the frame after sign-in', async () => {
    if (await frame.isVisible()) return true;
    if (await decline.isVisible()) await decline.click();
    return false;
  });
}

/** The stored tokens of the page's session. */
export async function storedTokens(
  page: Page,
): Promise<{ accessToken: string; refreshToken: string }> {
  return page.evaluate(() => {
    const raw = sessionStorage.getItem('talvex_tokens');
    const record = raw ? JSON.parse(raw) : {};
    return { accessToken: record.accessToken ?? '', refreshToken: record.refreshToken ?? '' };
  });
}

/** The stored access token of the page's session. */
export async function accessToken(page: Page): Promise<string> {
  return (await storedTokens(page)).accessToken;
}

/** Creates a notification for a demo user through the server's test hook. */
export async function pushNotification(
  username: string,
  body: Record<string, unknown>,
): Promise<{ id: string }> {
  const r = await fetch(`${API}/test-hooks/notifications`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ company: DEMO.company, username, ...body }),
  });
  if (!r.ok) throw new Error(`test hook: ${r.status} ${await r.text()}`);
  return (await r.json()) as { id: string };
}
