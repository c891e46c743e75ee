// Launcher handoffs and business entry links reaching the UI through the real shell.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { shellBinary, Shell } from '../support/shell';
import { waitFor } from '../support/webdriver';
import { API, DEMO, DEMO_PASSWORD, LocalServer } from '../support/server';
import { pageState, sessionFile, sibling, signInThroughPage } from './session-support';

let server: LocalServer;
let shell: Shell;

beforeAll(async () => {
  server = await LocalServer.start();
  shell = await Shell.start();
  await shell.waitForPage();
  await shell.record('launcher-handoff', 'talvex-identity-changed');
  await waitFor('the sign-in page', async () => (await pageState(shell)).loginShown, 30_000);
});

afterAll(async () => {
  await shell?.close();
  await server?.stop();
});

const handoff = (ticket: string) => sibling(shell, ['handoff', ticket, '--program', shellBinary]);
const openLink = (link: string) =>
  sibling(shell, ['open-link', link, '--direct', '--program', shellBinary]);

describe('launcher handoff', () => {
  it('signs the user in with a ticket the server minted', async () => {
    const ticket = await server.mintHandoffTicket(DEMO.admin);
    await handoff(ticket);
    await waitFor(
      'the workspace',
      async () => (await pageState(shell)).activeTabPath === '/dashboard',
      30_000,
    );
    const file = await waitFor('the session file', () => sessionFile(shell) ?? undefined);
    expect(file.accessToken).toBe((await pageState(shell)).tokens?.accessToken);
  });

  it('refuses a ticket after an explicit sign-out, silently', async () => {
    // The watcher polls every 2 seconds and reports only what it saw: a sign-out within the same
    // interval as the sign-in would go unnoticed, so wait until it has seen the signed-in file.
    await waitFor('the watcher to see the sign-in', async () =>
      (await shell.recorded()).some(([event, key]) => event === 'talvex-identity-changed' && key !== null),
    );
    await sibling(shell, ['session', 'clear']);
    await waitFor('the sign-out', async () => (await pageState(shell)).loginShown, 10_000);

    const ticket = await server.mintHandoffTicket(DEMO.admin);
    const handoffs = async () =>
      (await shell.recorded()).filter(([event]) => event === 'launcher-handoff').length;
    const before = await handoffs();
    await handoff(ticket);
    await waitFor('the handoff event', async () => (await handoffs()) > before);
    // Shell commands run in order: once this read is answered, the UI's guard read was too.
    await shell.invoke('read_session_credential');

    const state = await pageState(shell);
    expect(state).toMatchObject({ loginShown: true, tokens: null });
    expect(sessionFile(shell)).toBeNull();
    // The UI never spent the ticket.
    const res = await fetch(`${API}/auth/launcher-handoff`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ ticket, productId: 'ads' }),
    });
    expect(res.status).toBe(200);
  });
});

describe('business entry links', () => {
  const overview = 'talvex-ads://business?view=overview&from=2024-05-01&to=2024-05-07&shopId=s1';
  const overviewPath = '/business?view=overview&shopId=s1&from=2024-05-01&to=2024-05-07';

  it('keeps a link that arrives while signed out and opens it after the sign-in', async () => {
    expect((await pageState(shell)).loginShown).toBe(true);
    await openLink(overview);
    await waitFor(
      'the stored destination',
      async () => (await pageState(shell)).destination === overviewPath,
      10_000,
    );
    await signInThroughPage(shell, DEMO.company, DEMO.admin, DEMO_PASSWORD);
    const state = await waitFor(
      'the business tab',
      async () => {
        const s = await pageState(shell);
        return s.activeTabPath === overviewPath && s;
      },
      30_000,
    );
    expect(state.tabPaths).toEqual(['/dashboard', overviewPath]);
    expect(state.destination).toBeNull();
    await waitFor('the business entry page', () =>
      shell.exec<boolean>(
        `return !!document.querySelector('[data-active="true"] [data-testid="business-entry"][data-view="overview"]');`,
      ),
    );
  });

  it('opens a link as a tab while signed in and ignores a malformed one', async () => {
    await openLink('talvex-ads://business/?view=accounts');
    await openLink('talvex-ads://business?view=accounts&shopId=s2');
    await waitFor(
      'the accounts tab',
      async () => (await pageState(shell)).activeTabPath === '/business?view=accounts&shopId=s2',
      10_000,
    );
    const state = await pageState(shell);
    expect(state.tabPaths).toHaveLength(3);
    expect(state.destination).toBeNull();
  });
});
