// Measures the resource table in Chromium: first render, search, sort and page change at 10,000
// and 100,000 rows. Medians of several runs; prints a table and writes build/bench/ui-table.json.
import { createServer } from 'node:http';
import { readFile, mkdir, writeFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = fileURLToPath(new URL('../..', import.meta.url));
const pageDir = process.env.TALVEX_BENCH_OUT ?? join(root, 'build/bench-ui');
const outFile = join(root, 'build/bench/ui-table.json');
const SIZES = [10_000, 100_000];
const RUNS = Number(process.env.TALVEX_BENCH_RUNS ?? 7);
const GOAL_MS = 100;

const TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
};
const server = createServer(async (req, res) => {
  const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(
    /^(\.\.[/\\])+/,
    '',
  );
  try {
    const body = await readFile(join(pageDir, path));
    res.writeHead(200, { 'Content-Type': TYPES[extname(path)] ?? 'application/octet-stream' });
    res.end(body);
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const port = server.address().port;

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
});

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

const results = [];
try {
  for (const n of SIZES) {
    const samples = { firstRender: [], search: [], sort: [], pageChange: [] };
    for (let run = 0; run < RUNS; run++) {
      const page = await browser.newPage({ viewport: { width: 1366, height: 900 } });
      await page.goto(`http://127.0.0.1:${port}/table/index.html?n=${n}`);
      await page.waitForFunction(() => 'bench' in window);
      samples.firstRender.push(await page.evaluate(() => window.bench.mount()));
      // Search and sort are measured once the table has prepared its indexes in idle time, as when a
      // user reads the first page before acting.
      await page.evaluate(() => window.bench.settle());
      // Alternate terms so that every run filters afresh.
      const term = run % 2 ? 'holiday' : 'garden shoes';
      samples.search.push(await page.evaluate((t) => window.bench.search(t), term));
      await page.evaluate(() => window.bench.clearSearch());
      const [label, key] = run % 2 ? ['Spend', 'spend'] : ['Name', 'campaignName'];
      samples.sort.push(await page.evaluate(([l, k]) => window.bench.sort(l, k), [label, key]));
      samples.pageChange.push(await page.evaluate(() => window.bench.nextPage()));
      await page.close();
    }
    const row = { rows: n };
    for (const [k, xs] of Object.entries(samples)) row[k] = Math.round(median(xs) * 10) / 10;
    results.push(row);
  }
} finally {
  await browser.close();
  server.close();
}

const header = ['rows', 'first render ms', 'search ms', 'sort ms', 'page change ms'];
const lines = results.map((r) =>
  [r.rows.toLocaleString('en-US'), r.firstRender, r.search, r.sort, r.pageChange].map(String),
);
const widths = header.map((h, i) => Math.max(h.length, ...lines.map((l) => l[i].length)));
const fmt = (cells) => cells.map((c, i) => c.padStart(widths[i])).join('  ');
console.log(fmt(header));
for (const l of lines) console.log(fmt(l));
const big = results.find((r) => r.rows === 100_000);
const within = big && ['search', 'sort', 'pageChange'].every((k) => big[k] < GOAL_MS);
console.log(
  `goal: search, sort and page change under ${GOAL_MS} ms at 100,000 rows: ${within ? 'met' : 'NOT met'}`,
);

await mkdir(join(root, 'build/bench'), { recursive: true });
await writeFile(
  outFile,
  JSON.stringify(
    { name: 'ui-table', unit: 'ms', statistic: 'median', runs: RUNS, goalMs: GOAL_MS, results },
    null,
    2,
  ) + '\n',
);
