// Shared by the ui-* benches (not run by itself): the local server, the real shell driven by
// WebKitWebDriver, and start-up times read from the page's performance marks against the shell
// process's own start time (from /proc), so the driver's overhead is not counted.
'use strict';
const { spawn, spawnSync, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');
const buildDir = path.resolve(process.env.TALVEX_BUILD_DIR || path.join(root, 'build'));
const shellBinary = path.join(buildDir, 'shell', 'talvex-ads');
const serverBinary = path.join(buildDir, 'server', 'talvex-ads-server');
const API = 'http://127.0.0.1:8787/api/v1';
const DEMO_PASSWORD = process.env.TALVEX_DEMO_PASSWORD || 'talvex-demo';
const CLK_TCK = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim()) || 100;

/** Re-runs this script on its own display and bus, holding the end-to-end lock (port 8787). */
function ensureDisplay(file) {
  if (process.env.TALVEX_BENCH_INNER) return;
  const r = spawnSync(
    'flock',
    ['/tmp/talvex-e2e.lock', 'xvfb-run', '-a', '-s', '-screen 0 1366x768x24', 'dbus-run-session', '--',
      process.execPath, file],
    { stdio: ['ignore', 'inherit', 'pipe'], env: { ...process.env, TALVEX_BENCH_INNER: '1' } },
  );
  const noise = /dbus-daemon|SpiRegistry|Fontconfig|libEGL|MESA|dri|ALSA/;
  for (const line of String(r.stderr || '').split('\n'))
    if (line && !noise.test(line)) process.stderr.write(line + '\n');
  process.exit(r.status ?? 1);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(what, check, timeoutMs = 30000, intervalMs = 20) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      const v = await check();
      if (v !== undefined && v !== null && v !== false) return v;
    } catch (e) {
      last = e;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}${last ? ': ' + last : ''}`);
    await sleep(intervalMs);
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

async function startServer() {
  const child = spawn(serverBinary, ['--listen', '127.0.0.1:8787', '--db', ':memory:', '--seed', 'demo',
    '--demo-password', DEMO_PASSWORD, '--quiet'], { stdio: 'ignore' });
  await until('the local server', async () => (await fetch(`${API}/auth/sso/enforce-status?company=x`)).status > 0, 60000, 50);
  return {
    stop: () => new Promise((r) => {
      if (child.exitCode !== null) return r();
      child.once('exit', () => r());
      child.kill('SIGTERM');
    }),
  };
}

function statOf(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
}

/** Wall-clock start of a process in epoch milliseconds (10 ms resolution). */
function processStartEpochMs(pid) {
  const uptimeS = Number(fs.readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
  const bootEpochMs = Date.now() - uptimeS * 1000;
  return bootEpochMs + (Number(statOf(pid)[19]) / CLK_TCK) * 1000;
}

function shellChild(parent) {
  for (const entry of fs.readdirSync('/proc')) {
    const pid = Number(entry);
    if (!Number.isInteger(pid)) continue;
    try {
      if (Number(statOf(pid)[1]) === parent && fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === 'talvex-ads')
        return pid;
    } catch { /* gone */ }
  }
  return undefined;
}

/** Starts the shell under WebKitWebDriver with a fresh home; calls fn, then ends everything. */
async function withShell(fn) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'talvex-ui-bench-'));
  const env = { ...process.env, XDG_DATA_HOME: path.join(home, 'data'), XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_CONFIG_HOME: path.join(home, 'config'), TALVEX_SESSION_RUNTIME_DIR: path.join(home, 'runtime') };
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], { env, stdio: 'ignore' });
  const base = `http://127.0.0.1:${port}`;
  let session;
  let shellPid;
  try {
    await until('WebKitWebDriver', async () => (await (await fetch(`${base}/status`)).json()).value.ready === true, 20000, 50);
    const created = await (await fetch(`${base}/session`, {
      method: 'POST', headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ capabilities: { alwaysMatch: {
        'webkitgtk:browserOptions': { binary: shellBinary, args: ['--automation'] } } } }),
    })).json();
    if (!created.value || !created.value.sessionId) throw new Error(`no session: ${JSON.stringify(created.value)}`);
    session = `${base}/session/${created.value.sessionId}`;
    shellPid = await until('the shell process', () => shellChild(driver.pid), 10000);
    const exec = async (script, args = []) => {
      const r = await (await fetch(`${session}/execute/sync`, {
        method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ script, args }),
      })).json();
      if (r.value && r.value.error) throw new Error(`${r.value.error}: ${r.value.message}`);
      return r.value;
    };
    return await fn({ exec, startedAt: processStartEpochMs(shellPid) });
  } finally {
    if (session) await fetch(session, { method: 'DELETE' }).catch(() => {});
    await new Promise((r) => (driver.exitCode !== null ? r() : (driver.once('exit', r), driver.kill('SIGTERM'))));
    if (shellPid) {
      try { process.kill(shellPid, 'SIGTERM'); } catch { /* gone */ }
      await until('the shell to exit', () => {
        try { return statOf(shellPid)[0] === 'Z'; } catch { return true; }
      }, 10000, 25).catch(() => {});
    }
    fs.rmSync(home, { recursive: true, force: true });
  }
}

/** Epoch milliseconds of a performance mark in the page, once it exists. */
function markEpoch(exec, name, timeoutMs = 30000) {
  return until(`the mark ${name}`, () => exec(
    `const m = performance.getEntriesByName(arguments[0], 'mark')[0];
     return m ? performance.timeOrigin + m.startTime : null;`, [name]), timeoutMs);
}

/** Milliseconds from the page's navigation start to a mark. */
async function markInPage(exec, name) {
  return exec(`return performance.getEntriesByName(arguments[0], 'mark')[0].startTime;`, [name]);
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? (s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2) : NaN;
};

function writeResult(name, result) {
  const out = path.join(buildDir, 'bench');
  fs.mkdirSync(out, { recursive: true });
  fs.writeFileSync(path.join(out, `${name}.json`), JSON.stringify(result, null, 2) + '\n');
}

function table(rows) {
  const width = Math.max(...rows.map((r) => r[0].length));
  for (const [k, v] of rows) console.log(`${k.padEnd(width)}  ${v}`);
}

module.exports = {
  root, buildDir, shellBinary, serverBinary, DEMO_PASSWORD, ensureDisplay, until, startServer, withShell,
  markEpoch, markInPage, median, writeResult, table,
};
