// The real shell under Xvfb (1366 x 768, no window manager) driven through WebKitWebDriver.
import { execFile } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { buildDir, Shell } from '../support/shell';
import { waitFor } from '../support/webdriver';

const run = promisify(execFile);

describe('shell start-up', () => {
  let shell: Shell;

  // A stand-in browser for web, mail and phone links: it only notes each address it is given.
  let opened = '';
  const openedLinks = () => {
    try {
      return readFileSync(opened, 'utf8').split('\n').filter(Boolean);
    } catch {
      return [];
    }
  };

  beforeAll(async () => {
    shell = await Shell.start({
      prepare: (env) => {
        opened = join(env.XDG_DATA_HOME!, 'opened.txt');
        mkdirSync(join(env.XDG_DATA_HOME!, 'applications'), { recursive: true });
        mkdirSync(env.XDG_CONFIG_HOME!, { recursive: true });
        const note = join(env.XDG_DATA_HOME!, 'note-link');
        writeFileSync(note, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
        writeFileSync(
          join(env.XDG_DATA_HOME!, 'applications', 'note-link.desktop'),
          `[Desktop Entry]\nType=Application\nName=Note link\nExec=${note} %u\n` +
            'MimeType=x-scheme-handler/https;x-scheme-handler/tel;\n',
        );
        writeFileSync(
          join(env.XDG_CONFIG_HOME!, 'mimeapps.list'),
          '[Default Applications]\nx-scheme-handler/https=note-link.desktop\n' +
            'x-scheme-handler/tel=note-link.desktop\n',
        );
      },
    });
    await shell.waitForPage();
  });
  afterAll(async () => {
    await shell?.close();
  });

  it('fits the main window into the screen and centres it', async () => {
    const screen = await shell.exec<{ width: number; height: number }>(
      'return { width: screen.width, height: screen.height };',
    );
    expect(screen).toEqual({ width: 1366, height: 768 });
    // Without a window manager the work area is the whole screen and there is no frame:
    // 1280 x 800 shrinks to min(1366 - 32, 1229) x min(768 - 32, 691) and is centred.
    expect(await shell.session.windowRect()).toEqual({ x: 68, y: 38, width: 1229, height: 691 });
    expect(
      await shell.exec('return { width: window.innerWidth, height: window.innerHeight };'),
    ).toEqual({ width: 1229, height: 691 });
  });

  it('fits the sign-in card inside the window, centred, from 600 px high', async () => {
    const before = await shell.session.windowRect();
    for (const height of [before.height, 600]) {
      await shell.session.setWindowRect({ ...before, height });
      await waitFor(`a window ${height} px high`, async () =>
        (await shell.exec<number>('return window.innerHeight;')) === height,
      );
      const box = await waitFor('the sign-in card', () =>
        shell.exec<{ top: number; bottom: number; left: number; right: number; scrolls: boolean } | false>(
          `const card = document.querySelector('.talvex-login-card');
           if (!card) return false;
           const r = card.getBoundingClientRect();
           const page = document.scrollingElement;
           return { top: r.top, bottom: window.innerHeight - r.bottom, left: r.left,
                    right: window.innerWidth - r.right, scrolls: page.scrollHeight > page.clientHeight };`,
        ),
      );
      expect(box.scrolls, `a scroll bar at ${height} px`).toBe(false);
      expect(box.top, `room above the card at ${height} px`).toBeGreaterThanOrEqual(8);
      expect(box.bottom, `room below the card at ${height} px`).toBeGreaterThanOrEqual(8);
      expect(Math.abs(box.top - box.bottom)).toBeLessThanOrEqual(2);
      expect(Math.abs(box.left - box.right)).toBeLessThanOrEqual(2);
    }
    await shell.session.setWindowRect(before);
  });

  it('leaves a window moved within the same monitor where it is', async () => {
    const before = await shell.session.windowRect();
    const moved = { x: 20, y: 30, width: 1000, height: 650 };
    await shell.session.setWindowRect(moved);
    await waitFor('the window to take its new place', async () => {
      const rect = await shell.session.windowRect();
      return rect.x === moved.x && rect.y === moved.y && rect.width === moved.width;
    });
    // A refit would have centred it again; give the watch a round trip through the page first.
    await shell.exec('return 1;');
    expect(await shell.session.windowRect()).toEqual(moved);
    await shell.session.setWindowRect(before);
  });

  it('serves the embedded UI on its own origin', async () => {
    expect(await shell.exec('return location.href;')).toBe('talvex-app://localhost/index.html');
    expect(await shell.exec('return window.isSecureContext;')).toBe(true);
    expect(await shell.exec("return !!document.getElementById('root').firstElementChild;")).toBe(
      true,
    );
  });

  it('answers commands and rejects unknown ones with a plain string', async () => {
    expect(await shell.invoke('get_app_version')).toEqual({ ok: true, value: '0.1.4' });
    expect(await shell.invoke('take_pending_launcher_handoffs', {})).toEqual({
      ok: true,
      value: [],
    });
    expect(await shell.invoke('no_such_command', {})).toEqual({
      ok: false,
      error: 'command no_such_command not found',
    });
    expect(await shell.invoke('open_external_url', { url: 'tel:+8613800000000' })).toEqual({
      ok: false,
      error: 'url not allowed: tel:+8613800000000',
    });
  });

  it('announces a session written by a sibling to the page', async () => {
    await shell.record('talvex-session-changed', 'talvex-identity-changed');
    await run(
      join(buildDir, 'tools', 'sibling', 'talvex-sibling'),
      [
        'session',
        'write',
        '--access-token',
        'a1',
        '--refresh-token',
        'r1',
        '--expires-at',
        String(Date.now() + 3_600_000),
        '--org',
        'org-1',
        '--user-key',
        'user-1',
      ],
      { env: shell.env },
    );
    await waitFor(
      'the watcher to announce the change',
      async () => (await shell.recorded()).length >= 2,
    );
    // The UI may react with its own session calls; the first two events are the sibling's.
    expect((await shell.recorded()).slice(0, 2)).toEqual([
      ['talvex-session-changed', null],
      ['talvex-identity-changed', 'user-1'],
    ]);
  });

  it('hands new-window links to the desktop through the allow-list only', async () => {
    await shell.exec(`
      for (const [id, href] of [['tel', 'tel:+8613800000000'], ['web', 'https://example.com/a']]) {
        const a = document.createElement('a');
        a.id = id; a.href = href; a.target = '_blank'; a.textContent = id;
        document.body.appendChild(a);
      }
      const popup = document.createElement('button');
      popup.id = 'popup'; popup.textContent = 'popup';
      popup.onclick = () => { window.open('tel:+1555'); window.open('https://example.com/b'); };
      document.body.appendChild(popup);`);
    for (const id of ['#tel', '#web', '#popup'])
      await shell.session.click(await shell.session.findCss(id));
    await waitFor('both web links to open', () => openedLinks().length >= 2);
    expect(openedLinks()).toEqual(['https://example.com/a', 'https://example.com/b']);
    expect(await shell.exec('return location.href;')).toBe('talvex-app://localhost/index.html');
  });

  it('falls back to index.html for client routes', async () => {
    await shell.session.navigate('talvex-app://localhost/sb/campaigns/12');
    await shell.waitForPage();
    expect(await shell.exec('return location.pathname;')).toBe('/sb/campaigns/12');
  });

  it('gives foreign pages neither the bridge nor an answer', async () => {
    await shell.session.navigate('about:blank');
    expect(await shell.exec('return typeof window.talvexShell;')).toBe('undefined');
    const answer = await shell.session.executeAsync(
      `const done = arguments[0];
       window.webkit.messageHandlers.talvexShell
         .postMessage(JSON.stringify({ command: 'take_pending_sso_results' }))
         .then((v) => done('answered ' + v), (e) => done('refused ' + e.message));`,
    );
    expect(answer).toBe('refused command refused: foreign page');
  });
});
