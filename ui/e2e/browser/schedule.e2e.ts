// The Schedule page in Chromium against the local server, its clock started on a Monday morning
// in Los Angeles: a budget slot added by pressing an empty cell of the week grid, the plan
// enabled through the confirmation box, and once the clock reaches the slot the execution shows
// once in the history and on the campaign.
import type { Server } from 'node:http';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { launchChromium } from '../support/browser';
import { API, DEMO, DEMO_PASSWORD, LocalServer, until } from '../support/server';
import { activePanel, openTab } from './campaignsSupport';
import { serveUi, signIn } from './frameSupport';

let server: LocalServer;
let ui: Server;
let browser: Browser;
let token = '';

// Monday 2026-03-02, 08:30 in Los Angeles: no seeded slot covers 8:00 or 9:00 there.
const START = '2026-03-02T16:30:00Z';
const SLOT_HOUR = '2026-03-02T17:00:30Z'; // 09:00:30 local

beforeAll(async () => {
  server = await LocalServer.start(['--clock-start', START]);
  ui = await serveUi();
  browser = await launchChromium();
  const login = await fetch(`${API}/auth/headless-login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({
      companyName: DEMO.company,
      username: DEMO.admin,
      password: DEMO_PASSWORD,
      productId: 'ads',
    }),
  });
  token = ((await login.json()) as { access_token: string }).access_token;
});

afterAll(async () => {
  await browser?.close();
  await new Promise((r) => (ui ? ui.close(r) : r(undefined)));
  await server?.stop();
});

async function api<T>(path: string, init: RequestInit = {}): Promise<T> {
  const r = await fetch(`${API}${path}`, {
    ...init,
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
  });
  if (!r.ok) throw new Error(`${path}: ${r.status} ${await r.text()}`);
  return (r.status === 204 ? undefined : await r.json()) as T;
}

interface Plan {
  id: string;
  planName: string;
  campaignId: string;
  isActive: boolean;
  updatedAt: string;
  schedule: { slots: { day: number; start: number; end: number; action: string }[] };
}
interface HistoryEntry {
  planId: string;
  action: string;
  afterData?: { result?: string; budgetAmount?: number };
}

describe('schedule page', () => {
  it('adds a slot from the grid, enables the plan and shows its single execution', async () => {
    const accounts =
      await api<{ id: string; timezone: string; profileId: string | null }[]>('/ads/accounts');
    const la = accounts.find((a) => a.timezone === 'America/Los_Angeles' && a.profileId);
    expect(la).toBeDefined();
    const plansPath = `/ads/dayparting-plans?accountId=${la!.id}`;
    const seeded = (await api<Plan[]>(plansPath)).find((p) => p.isActive)!;
    expect(seeded.schedule.slots.some((s) => s.day === 1 && s.start <= 9 && s.end > 9)).toBe(false);
    // The page enables it: start from a disabled plan.
    await api(`/ads/dayparting-plans/${seeded.id}/state`, {
      method: 'POST',
      body: JSON.stringify({ isActive: false, confirmed: true, expectedVersion: seeded.updatedAt }),
    });

    const context = await browser.newContext({ viewport: { width: 1600, height: 1000 } });
    const page = await context.newPage();
    await signIn(page, DEMO.admin);
    await openTab(page, `/schedule?adAccountId=${la!.id}&profileId=${la!.profileId}`);
    const panel = activePanel(page);

    await panel.getByLabel('分时计划').click();
    await page.getByRole('option', { name: seeded.planName }).click();
    // Pressing an empty cell opens the editor with one hour of budget preset there.
    await panel.getByRole('gridcell', { name: '周一 9点无动作' }).click();
    const editor = page.getByRole('dialog', { name: '编辑分时计划' });
    await editor.getByLabel(/日预算/).fill('88');
    await editor.getByRole('button', { name: '添加时段' }).click();
    await editor.getByRole('button', { name: '保存并保持停用' }).click();
    await until('the editor to close', async () => !(await editor.isVisible()));
    await panel.getByRole('gridcell', { name: '周一 9点设置日预算' }).waitFor();
    const saved = (await api<Plan[]>(plansPath)).find((p) => p.id === seeded.id)!;
    expect(saved.isActive).toBe(false);
    expect(saved.schedule.slots).toContainEqual(
      expect.objectContaining({ day: 1, start: 9, end: 10, action: 'budget', amount: 88 }),
    );

    await panel.getByRole('button', { name: '启用计划' }).click();
    const dialog = page.getByRole('dialog', { name: '启用分时计划' });
    await expect.poll(() => dialog.getByRole('button', { name: '确认' }).isDisabled()).toBe(true);
    await dialog.getByLabel('已核对受控对象、时区及动作').check();
    await dialog.getByRole('button', { name: '确认' }).click();
    await until(
      'the plan to be enabled',
      async () => (await api<Plan[]>(plansPath)).find((p) => p.id === seeded.id)?.isActive,
    );

    // The clock reaches 09:00 local: the slot runs, once.
    const history = () =>
      api<HistoryEntry[]>(`/ads/dayparting-plans/history?accountId=${la!.id}`).then((h) =>
        h.filter((e) => e.planId === seeded.id && e.afterData?.result === 'succeeded'),
      );
    const before = (await history()).length;
    await api('/test-hooks/clock', { method: 'PUT', body: JSON.stringify({ now: SLOT_HOUR }) });
    await until('the slot to run', async () => (await history()).length === before + 1);

    await panel.getByRole('tab', { name: '执行历史' }).click();
    const table = panel.getByRole('table', { name: '分时执行历史' });
    await expect.poll(() => table.textContent(), { timeout: 20_000 }).toContain('succeeded');
    await expect.poll(() => table.textContent()).toContain('88');

    const campaign = await api<{ budgetAmount: number }>(`/ads/campaigns/${seeded.campaignId}`);
    expect(campaign.budgetAmount).toBe(88);
    const audit = await api<{ source: string; afterData: { budgetAmount?: number } }[]>(
      `/ads/audit-log?entityKind=campaign&entityId=${seeded.campaignId}`,
    );
    expect(audit[0]).toMatchObject({ source: 'dayparting', afterData: { budgetAmount: 88 } });
    expect((await history()).length).toBe(before + 1);
    await context.close();
  });
});
