// Drives the real campaign view; see campaign-view beside this file.
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const root = fileURLToPath(new URL('../..', import.meta.url));
const { chromium } = createRequire(join(root, 'ui/package.json'))('playwright-core');
const API = 'http://127.0.0.1:8787/api/v1';
const UI = 'http://127.0.0.1:4173';
const PASSWORD = process.env.TALVEX_DEMO_PASSWORD ?? 'talvex-demo';
const RUNS = Number(process.env.TALVEX_BENCH_RUNS ?? 7);
const BULK_RUNS = Number(process.env.TALVEX_BENCH_BULK_RUNS ?? 3);

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return Math.round((s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2) * 10) / 10;
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(what, check, timeoutMs = 120_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      const v = await check();
      if (v) return v;
    } catch {
      /* not yet */
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

const server = spawn(
  join(root, 'build/server/talvex-ads-server'),
  ['--listen', '127.0.0.1:8787', '--db', ':memory:', '--seed', 'large', '--test-hooks', '--demo-password', PASSWORD, '--quiet'],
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
const results = {};
try {
  await until('the server', async () => (await fetch(`${API}/auth/sso/enforce-status?company=demo`)).status > 0, 600_000);
  const login = await (
    await fetch(`${API}/auth/headless-login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ companyName: 'demo', username: 'admin', password: PASSWORD, productId: 'ads' }),
    })
  ).json();
  const headers = { Authorization: `Bearer ${login.access_token}`, 'X-Enterprise-Id': String(login.org_id) };
  const accounts = await (await fetch(`${API}/ads/accounts`, { headers })).json();
  let large = null;
  let largest = 0;
  for (const a of Array.isArray(accounts) ? accounts : accounts.data) {
    const list = await (await fetch(`${API}/ads/campaigns?campaignType=sponsoredProducts&accountId=${a.id}`, { headers })).json();
    if (list.length > largest) [large, largest] = [String(a.id), list.length];
  }
  results.rows = largest;

  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-sync'],
  });
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  await page.addInitScript(() => localStorage.setItem('talvex_ads_lang', 'en-US'));
  await page.goto(UI + '/');
  await page.getByLabel('Company').or(page.getByLabel('公司名称')).fill('demo');
  await page.getByLabel('Username').or(page.getByLabel('用户名')).fill('admin');
  await page.getByLabel('Password', { exact: true }).or(page.getByLabel('密码', { exact: true })).fill(PASSWORD);
  await page.getByRole('button', { name: /^(Sign in|登录)$/ }).click();
  await until('the frame', async () => {
    if (await page.getByTestId('app-frame').isVisible()) return true;
    const decline = page.getByRole('button', { name: /^(Not now|不保存)$/ });
    if (await decline.isVisible()) await decline.click();
    return false;
  });
  const path = `/sp?adAccountId=${large}`;
  await page.evaluate((p) => sessionStorage.setItem('ads-business-destination', p), path);
  await page.reload();
  const panel = page.locator('[role="tabpanel"][data-active="true"]');
  await panel.locator('tbody tr[data-row-id]').first().waitFor({ timeout: 120_000 });
  await sleep(3000); // let the table prepare its search and sort indexes in idle time

  // Runs an action in the page and resolves when the table body changed and was painted.
  const timed = (action) =>
    page.evaluate(async (action) => {
      const panel = document.querySelector('[role="tabpanel"][data-active="true"]');
      const body = () => panel.querySelector('.ads-table tbody');
      const before = body()?.textContent;
      const start = performance.now();
      if (action.kind === 'search') {
        const input = panel.querySelector('input[aria-label="Search"]');
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, action.text);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      } else if (action.kind === 'sort') {
        [...panel.querySelectorAll('th button')].find((b) => b.textContent.trim() === action.label).click();
      } else {
        [...document.querySelectorAll('[role="option"]')].find((o) => o.textContent.trim() === action.label).click();
      }
      for (;;) {
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
        const b = body();
        if (b && b.querySelector('tr') && b.textContent !== before) break;
        if (performance.now() - start > 60_000) throw new Error('no change');
      }
      return performance.now() - start;
    }, action);

  const search = [], sort = [], filter = [];
  for (let i = 0; i < RUNS; i++) {
    search.push(await timed({ kind: 'search', text: i % 2 ? 'brand' : 'garden 1' }));
    await timed({ kind: 'search', text: '' });
    sort.push(await timed({ kind: 'sort', label: i % 2 ? 'Spend' : 'Campaign name' }));
    await panel.getByRole('combobox', { name: 'State' }).click();
    filter.push(await timed({ kind: 'filter', label: i % 2 ? 'Enabled' : 'Paused' }));
  }
  results.searchMs = median(search);
  results.sortMs = median(sort);
  results.filterMs = median(filter);
  await panel.getByRole('combobox', { name: 'State' }).click();
  await timed({ kind: 'filter', label: 'Enabled' });

  // 500 campaigns: ten pages of fifty, selected page by page.
  const bulk = async (latencyMs, amount) => {
    await fetch(`${API}/test-hooks/faults`, { method: 'PUT', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ latencyMs }) });
    await panel.locator('tbody tr[data-row-id]').first().waitFor();
    for (let p = 1; p <= 10; p++) {
      await panel.getByRole('button', { name: String(p), exact: true }).click();
      await panel.evaluate((el) => el.querySelectorAll('tbody input[type=checkbox]').forEach((c) => c.checked || c.click()));
    }
    await panel.getByRole('button', { name: 'Update Bid' }).click();
    const dialog = page.getByRole('dialog', { name: 'Adjust campaign daily budget' });
    await dialog.getByLabel('New daily budget (account currency)').fill(amount);
    const ms = await page.evaluate(async () => {
      const confirm = [...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent.trim() === 'Confirm budget changes');
      const start = performance.now();
      confirm.click();
      for (;;) {
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
        const list = document.querySelector('[role=dialog] [role=list][aria-label="Results by item"]');
        if (list && list.children.length >= 500) return performance.now() - start;
        if (performance.now() - start > 120_000) throw new Error('no result dialog');
      }
    });
    await page.getByRole('dialog', { name: 'Results by item' }).getByRole('button', { name: 'Close' }).click();
    return ms;
  };
  for (const latency of [0, 50]) {
    const xs = [];
    for (let i = 0; i < BULK_RUNS; i++) xs.push(await bulk(latency, `${20 + latency / 10 + i}.${i}5`));
    results[`bulk500At${latency}msMs`] = median(xs);
  }
} finally {
  await browser?.close();
  files.close();
  server.kill('SIGTERM');
}

const rows = [
  ['campaign view rows', results.rows, ''],
  ['search (median ms)', results.searchMs, '< 100'],
  ['sort (median ms)', results.sortMs, '< 100'],
  ['state filter, incl. server (median ms)', results.filterMs, '< 100'],
  ['500-item bulk at 0 ms latency (median ms)', results.bulk500At0msMs, '< 2000'],
  ['500-item bulk at 50 ms latency (median ms)', results.bulk500At50msMs, ''],
];
for (const [k, v, goal] of rows) console.log(`${k.padEnd(44)} ${String(v).padStart(9)}  ${goal}`);
await mkdir(join(root, 'build/bench'), { recursive: true });
await writeFile(join(root, 'build/bench/campaign-view.json'), JSON.stringify({ name: 'campaign-view', statistic: 'median', runs: RUNS, bulkRuns: BULK_RUNS, ...results }, null, 2) + '\n');
