// Automation rules in Chromium against the local server: a rule made from the "Scale" template is
// saved disabled in simulation, previewed and backtested, switched live behind the confirmation;
// the next hourly run on the simulated clock changes keyword bids, which the history and the
// operation log's "Rules" tab show with before and after; a viewer sees the rules but cannot
// change them.
import type { Server } from 'node:http';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium } from '../support/browser';
import { API, LocalServer, until } from '../support/server';
import { buildHarness, serveUi } from './frameSupport';
import { activePanel, api, firstUsAccount, openTab, signInEnglish } from './campaignsSupport';

interface Rule {
  id: string;
  ruleName: string;
  isEnabled: boolean;
  action: { params?: { dryRun?: boolean } };
}
/** An execution is logged against its rule (`entityId`); the changed object is `objectId`. */
interface Execution {
  id: string;
  entityId: string;
  ruleName?: string | null;
  afterData: {
    objectId: string;
    status?: string;
    patch?: { bid?: number };
    observed?: { bid?: number } | null;
  };
}
interface LogEntry {
  entityKind: string;
  entityId: string;
  source: string;
  performedBy: string;
  beforeData: { bid?: number } | null;
  afterData: { bid?: number } | null;
}

const RULE = 'Scale keywords (browser test)';
const HOUR = 3_600_000;

let server: LocalServer;
let ui: Server;
let browser: Browser;
let harness: { dir: string; remove: () => void };
const contexts: BrowserContext[] = [];

beforeAll(async () => {
  [server, harness] = await Promise.all([LocalServer.start(), buildHarness()]);
  ui = await serveUi(harness.dir);
  browser = await launchChromium();
});

afterEach(async () => {
  await Promise.all(contexts.splice(0).map((c) => c.close()));
});

afterAll(async () => {
  await browser?.close();
  await new Promise((r) => (ui ? ui.close(r) : r(undefined)));
  await server?.stop();
  harness?.remove();
});

async function signedIn(username: string): Promise<{ page: Page; account: string }> {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  contexts.push(context);
  const page = await context.newPage();
  await signInEnglish(page, username);
  return { page, account: await firstUsAccount(page) };
}

const ruleRow = (page: Page) =>
  activePanel(page).locator('tbody tr', { has: page.getByText(RULE, { exact: true }) });

async function ruleOf(page: Page, account: string): Promise<Rule | undefined> {
  const rules = await api<Rule[]>(page, `/ads/automation-rules?accountId=${account}`);
  return rules.find((r) => r.ruleName === RULE);
}

/** Ticks the confirmation and confirms the mode dialog. */
async function confirmMode(page: Page): Promise<void> {
  const dialog = page.getByTestId('mode-dialog');
  await dialog.waitFor();
  expect(await dialog.getByTestId('mode-confirm').isDisabled()).toBe(true);
  await dialog.getByTestId('mode-confirm-box').check();
  await dialog.getByTestId('mode-confirm').click();
  await dialog.waitFor({ state: 'detached' });
}

async function moveClockToNextHour(): Promise<void> {
  // The hook speaks ISO-8601 instants.
  const clock = (await (await fetch(`${API}/test-hooks/clock`)).json()) as { now: string };
  const next = (Math.floor(Date.parse(clock.now) / HOUR) + 1) * HOUR + 60_000;
  const r = await fetch(`${API}/test-hooks/clock`, {
    method: 'PUT',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ now: new Date(next).toISOString() }),
  });
  if (!r.ok) throw new Error(`clock: ${r.status} ${await r.text()}`);
  const moved = (await r.json()) as { now: string };
  expect(Date.parse(moved.now)).toBeGreaterThanOrEqual(next);
}

describe('automation rules', () => {
  it('goes from template to a live run whose bid changes the history and the log show', async () => {
    const { page, account } = await signedIn('admin');
    await openTab(page, `/automation?adAccountId=${account}`);
    const panel = activePanel(page);

    // From the template: saved disabled, in simulation.
    await panel.getByRole('tab', { name: 'Templates' }).click();
    await panel.getByTestId('template-scale').getByRole('button', { name: 'Use template' }).click();
    const editor = page.getByRole('dialog');
    await editor.getByLabel('Rule name').fill(RULE);
    await editor.getByTestId('rule-save').click();
    await editor.waitFor({ state: 'detached' });
    await panel.getByRole('tab', { name: 'Rules' }).click();
    await ruleRow(page).waitFor();
    const saved = await ruleOf(page, account);
    expect(saved).toMatchObject({ isEnabled: false, action: { params: { dryRun: true } } });

    // Preview and backtest change nothing.
    await ruleRow(page).getByTestId('rule-preview').click();
    const preview = page.getByTestId('preview-dialog');
    await preview.waitFor();
    expect(await preview.textContent()).toMatch(/Matches: [1-9]/);
    await preview.getByRole('button', { name: 'Close' }).click();
    await ruleRow(page).getByTestId('rule-backtest').click();
    await page.getByTestId('backtest-run').click();
    await page.getByTestId('backtest-result').waitFor({ timeout: 30_000 });
    await page.getByRole('dialog').getByRole('button', { name: 'Close' }).last().click();
    expect(await ruleOf(page, account)).toEqual(saved);

    // Live behind the confirmation, then enabled (which confirms again for a live rule).
    await ruleRow(page).getByTestId('rule-mode').click();
    await confirmMode(page);
    await until(
      'the live mode',
      async () => (await ruleOf(page, account))?.action.params?.dryRun === false,
    );
    // The mode dialog may enable the rule with the mode; else the switch asks once more.
    if (!(await ruleOf(page, account))?.isEnabled) {
      await ruleRow(page).getByTestId('rule-enable').click({ force: true });
      if (
        await page
          .getByTestId('mode-dialog')
          .isVisible()
          .catch(() => false)
      ) {
        await confirmMode(page);
      }
    }
    await until('the rule enabled', async () => (await ruleOf(page, account))?.isEnabled === true);

    // The next hourly run changes bids through the change path.
    await moveClockToNextHour();
    const confirmed = await until(
      'the run to confirm bid changes',
      async () => {
        const all = await api<Execution[]>(
          page,
          `/ads/automation-rules/executions?accountId=${account}`,
        );
        const mine = all.filter((e) => e.ruleName === RULE && e.afterData.status === 'confirmed');
        return mine.length > 0 ? mine : null;
      },
      60_000,
      250,
    ).then((found) => found ?? []);
    const log = await api<LogEntry[]>(
      page,
      `/ads/audit-log?accountId=${account}&source=automation&entityKind=keyword`,
    );
    for (const e of confirmed) {
      const entry = log.find((l) => l.entityId === e.afterData.objectId && l.performedBy === RULE);
      expect(entry, `log entry of keyword ${e.afterData.objectId}`).toBeTruthy();
      expect(entry!.afterData?.bid).toBe(e.afterData.patch?.bid);
      expect(entry!.beforeData?.bid).toBeGreaterThan(entry!.afterData!.bid!);
    }

    // The history lists the run; the log's "Rules" tab shows the change with before → after.
    await panel.getByRole('tab', { name: 'Execution history' }).click();
    await panel
      .getByTestId('history-tab')
      .locator('[data-testid="execution-row"][data-status="confirmed"]', { hasText: RULE })
      .first()
      .waitFor();
    await openTab(page, `/operation-log?adAccountId=${account}`);
    const opLog = activePanel(page).getByTestId('operation-log');
    await opLog.getByRole('tab', { name: 'Rules' }).click();
    await opLog.getByRole('textbox').first().fill(confirmed[0].afterData.objectId);
    const row = opLog
      .locator('tbody tr', { has: page.getByText(confirmed[0].afterData.objectId) })
      .first();
    await row.waitFor();
    const entry = log.find((l) => l.entityId === confirmed[0].afterData.objectId)!;
    const text = (await row.textContent()) ?? '';
    expect(text).toContain(String(entry.afterData!.bid));
  }, 240_000);

  it('lets a viewer read rules but change none', async () => {
    const { page, account } = await signedIn('viewer');
    await openTab(page, `/automation?adAccountId=${account}`);
    const panel = activePanel(page);
    await panel.locator('tbody tr').first().waitFor();
    expect(await panel.getByTestId('rule-new').isDisabled()).toBe(true);
    const switches = panel.getByTestId('rule-enable');
    expect(await switches.count()).toBeGreaterThan(0);
    for (const s of await switches.all()) expect(await s.isDisabled()).toBe(true);
  });
});
