// Deep links, second starts and launcher handoffs reaching the running shell: the real
// executable under Xvfb and a private D-Bus session, second starts as separate processes, and
// xdg-open through a desktop entry registered in a temporary XDG data directory.
import { execFile } from 'node:child_process';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterEach, describe, expect, it } from 'vitest';
import { buildDir, repoDir, Shell } from '../support/shell';
import { waitFor } from '../support/webdriver';

const run = promisify(execFile);
const ticket = '0123456789abcdef0123456789ABCDEF01234567';
const sibling = join(buildDir, 'tools', 'sibling', 'talvex-sibling');

describe('deep links and second starts', () => {
  let shell: Shell | undefined;
  afterEach(async () => {
    await shell?.close();
    shell = undefined;
  });

  async function startShell(args: string[] = []): Promise<Shell> {
    // A first start's deep link is the program's first argument.
    shell = await Shell.start({ args });
    await shell.waitForPage();
    return shell;
  }

  // From here on only the test listens and drains.
  async function listenBare(s: Shell): Promise<void> {
    await s.openBarePage();
    await s.invoke('take_pending_sso_results');
    await s.invoke('take_pending_launcher_handoffs');
    await s.record('sso-result', 'launcher-handoff', 'deep-link-opened');
  }

  it('queues SSO links until they are drained, in arrival order', async () => {
    const first = 'talvex-ads://sso/result?code=first&state=s1';
    const s = await startShell([first]);
    expect(await s.invoke('get_current_deep_links')).toEqual({ ok: true, value: [first] });
    await listenBare(s);

    // Two links, each with another argument: no new-link event, each delivered once.
    for (const code of ['a', 'b'])
      expect((await s.startAgain([`talvex-ads://sso/result?code=${code}`, '--x'])).code).toBe(0);
    await waitFor('two sso-result events', async () => (await s.recorded()).length >= 2);
    expect(await s.recorded()).toEqual([
      ['sso-result', 'code=a'],
      ['sso-result', 'code=b'],
    ]);
    expect(await s.invoke('take_pending_sso_results')).toEqual({
      ok: true,
      value: ['code=a', 'code=b'],
    });
    expect(await s.invoke('take_pending_sso_results')).toEqual({ ok: true, value: [] });
    expect(await s.invoke('get_current_deep_links')).toEqual({ ok: true, value: [first] });
  });

  it('delivers a lone forwarded SSO link twice, through the new-link event and as an argument', async () => {
    const s = await startShell();
    await listenBare(s);
    const link = 'talvex-ads://sso/result?code=second&state=s2';
    expect((await s.startAgain([link])).code).toBe(0);
    await waitFor('the events', async () => (await s.recorded()).length >= 3);
    expect(await s.recorded()).toEqual([
      ['deep-link-opened', [link]],
      ['sso-result', 'code=second&state=s2'],
      ['sso-result', 'code=second&state=s2'],
    ]);
    expect(await s.invoke('take_pending_sso_results')).toEqual({
      ok: true,
      value: ['code=second&state=s2', 'code=second&state=s2'],
    });
    expect(await s.invoke('get_current_deep_links')).toEqual({ ok: true, value: [link] });
  });

  it('takes a launcher handoff from a second start that exits at once', async () => {
    const s = await startShell();
    await listenBare(s);
    const again = await s.startAgain([`--handoff=${ticket}`]);
    expect(again).toMatchObject({ code: 0 });
    // It hands over and ends instead of running on (how fast is measured by make bench).
    expect(again.ms).toBeLessThan(5000);
    await waitFor('the launcher-handoff event', async () => (await s.recorded()).length >= 1);
    expect(await s.recorded()).toEqual([['launcher-handoff', ticket]]);
    expect(await s.invoke('take_pending_launcher_handoffs')).toEqual({ ok: true, value: [ticket] });

    // The sibling launcher does the same through its own command.
    const viaSibling = await run(
      sibling,
      ['handoff', ticket.toLowerCase(), '--program', join(buildDir, 'shell', 'talvex-ads')],
      {
        env: s.env,
      },
    );
    expect(viaSibling.stderr).toBe('');
    await waitFor('the second handoff', async () => (await s.recorded()).length >= 2);
    expect((await s.recorded())[1]).toEqual(['launcher-handoff', ticket.toLowerCase()]);
  });

  it('ignores what it does not recognise and only raises the window', async () => {
    const s = await startShell();
    await listenBare(s);
    for (const args of [[], ['--handoff=' + ticket.slice(1)], ['/etc/passwd', 'tel:123']]) {
      const again = await s.startAgain(args);
      expect(again.code).toBe(0);
    }
    // A marker event after the ignored starts: everything before it has been handled.
    await s.startAgain([ticket]);
    await waitFor('the marker handoff', async () => (await s.recorded()).length >= 1);
    expect(await s.recorded()).toEqual([['launcher-handoff', ticket]]);
    expect(await s.invoke('take_pending_sso_results')).toEqual({ ok: true, value: [] });
  });

  it('receives a link opened with xdg-open through the registered desktop entry', async () => {
    const s = await startShell();
    await listenBare(s);
    const env = { ...s.env, XDG_CONFIG_HOME: join(s.home_dir, 'config') };
    await run(
      join(repoDir, 'scripts', 'install-desktop'),
      [join(buildDir, 'shell', 'talvex-ads')],
      {
        env,
      },
    );
    const link = 'talvex-ads://sso/result?code=from-browser&state=xyz';
    await run(sibling, ['open-link', link], { env });
    await waitFor('the sso-result event', async () =>
      (await s.recorded()).some(([name]) => name === 'sso-result'),
    );
    expect(await s.invoke('take_pending_sso_results')).toEqual({
      ok: true,
      value: ['code=from-browser&state=xyz', 'code=from-browser&state=xyz'],
    });
  });
});
