// The close guard the UI uses to protect unsaved work: with it, closing the window only asks the
// page; the page then closes the window for real.
import { afterEach, expect, it } from 'vitest';
import { alive, Shell } from '../support/shell';
import { waitFor } from '../support/webdriver';

let shell: Shell | undefined;
afterEach(async () => {
  await shell?.close();
  shell = undefined;
});

it('asks the page before closing while guarded, then closes on its word', async () => {
  const s = (shell = await Shell.start());
  await s.waitForPage();
  await s.record('window-close-requested');
  expect(await s.invoke('set_close_guard', { enabled: 'yes' })).toEqual({
    ok: false,
    error: 'set_close_guard needs a boolean enabled',
  });
  expect(await s.invoke('set_close_guard', { enabled: true })).toEqual({ ok: true, value: null });

  // The page closing its own window (its only history entry, so the engine lets it).
  await s.exec('window.close();');
  await waitFor('the close request', async () => (await s.recorded()).length >= 1);
  expect(await s.recorded()).toEqual([['window-close-requested', null]]);
  expect(alive(s.pid)).toBe(true);

  // Fired without waiting for its answer: the window, and with it the page that would receive
  // the answer, may already be gone when the driver asks for the script's result.
  await s.exec("window.talvexShell.invoke('close_main_window'); return null;").catch(() => null);
  await waitFor('the program to end with its window', () => !alive(s.pid));
});

it('closes at once without a guard', async () => {
  const s = (shell = await Shell.start());
  await s.waitForPage();
  await s.session.closeWindow().catch(() => undefined);
  await waitFor('the program to end with its window', () => !alive(s.pid));
});
