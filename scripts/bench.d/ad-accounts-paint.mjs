// The /ad-accounts page's first data paint against the large data set: from the start of a page
// load (signed in already) to the frame painted after the first shop row appeared. Median of
// several reloads. Run by ad-accounts beside this file; merges its figure into
// build/bench/ad-accounts.json.
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { readFile, writeFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const root = fileURLToPath(new URL('../..', import.meta.url));
const { chromium } = createRequire(join(root, 'ui/package.json'))('playwright-core');
const API = 'http://127.0.0.1:8787/api/v1';
const UI = 'http://127.0.0.1:4173';
const PASSWORD = process.env.TALVEX_DEMO_PASSWORD ?? 'talvex-demo';
const RUNS = Number(process.env.TALVEX_BENCH_RUNS ?? 5);
const serverBin = process.env.TALVEX_SERVER ?? join(root, 'build/server/talvex-ads-server');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(what, check, timeoutMs = 90_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      if (await check()) return;
    } catch {
      /* not yet */
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

const server = spawn(
  serverBin,
  ['--listen', '127.0.0.1:8787', '--db', ':memory:', '--seed', 'large', '--demo-password', PASSWORD, '--quiet'],
  { stdio: ['ignore', 'ignore', 'inherit'] },
);
const dist = join(root, 'ui/dist');
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json', '.svg': 'image/svg+xml' };
const files = createServer(async (req, res) => {
  const path = normalize(decodeURIComponent(new URL(req.url, UI).pathname)).replace(/^(\.\.[/\\])+/, '');
  try {
    const body = await readFile(join(dist, path));
    res.writeHead(200, { 'Content-Type': TYPES[extname(path)] ?? 'application/octet-stream' }).end(body);
  } catch {
    res.writeHead(200, { 'Content-Type': 'text/html' }).end(await readFile(join(dist, 'index.html')));
  }
});
await new Promise((r) => files.listen(4173, '127.0.0.1', r));
let browser;
const paints = [];
try {
  await until('the server', async () => (await fetch(`${API}/auth/sso/enforce-status?company=demo`)).status > 0);
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-sync'],
  });
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  await page.addInitScript(() => {
    localStorage.setItem('talvex_ads_lang', 'en-US');
    // Time of the first frame painted with a shop row, in ms since navigation start.
    new MutationObserver((_, observer) => {
      if (!document.querySelector('[data-testid="shop-table"] tbody tr')) return;
      observer.disconnect();
      requestAnimationFrame(() => setTimeout(() => (window.__firstShopPaint = performance.now()), 0));
    }).observe(document, { childList: true, subtree: true });
  });
  await page.goto(UI + '/');
  // The sign-in page carries its own texts, in Chinese whatever the chosen language.
  await page.getByLabel('公司名称').fill('demo');
  await page.getByLabel('用户名').fill('admin');
  await page.getByLabel('密码', { exact: true }).fill(PASSWORD);
  await page.getByRole('button', { name: '登录', exact: true }).click();
  await until('the frame', async () => {
    if (await page.getByTestId('app-frame').isVisible()) return true;
    const decline = page.getByRole('button', { name: '不保存' });
    if (await decline.isVisible()) await decline.click();
    return false;
  });
  for (let i = 0; i <= RUNS; i++) {
    await page.evaluate(() => sessionStorage.setItem('ads-business-destination', '/ad-accounts'));
    await page.reload();
    await page.waitForFunction(() => window.__firstShopPaint !== undefined, null, { timeout: 60_000 });
    const ms = await page.evaluate(() => window.__firstShopPaint);
    if (i > 0) paints.push(ms); // the first load warms the caches
  }
} finally {
  await browser?.close();
  files.close();
  server.kill('SIGTERM');
}
paints.sort((a, b) => a - b);
const median = Math.round(paints[paints.length >> 1]);
console.log(`  ${'/ad-accounts first data paint'.padEnd(40)} ${`median ${median} ms (${paints.length} loads)`.padEnd(34)} target < 1000 ms ${median < 1000 ? 'ok' : 'OVER'}`);
const out = join(root, 'build/bench/ad-accounts.json');
const figures = JSON.parse(await readFile(out, 'utf8').catch(() => '{}'));
figures['/ad-accounts first data paint'] = { median_ms: median, loads: paints.length, target_ms: 1000 };
await writeFile(out, JSON.stringify(figures, null, 2) + '\n');
