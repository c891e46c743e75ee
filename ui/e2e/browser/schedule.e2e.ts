// The Schedule page in Chromium against the local server with its clock started on a Monday
// morning in Los Angeles: a slot added from the week grid, the plan enabled, and after the clock
// reaches the slot the execution appears once in the history and on the campaign.
import type { Server } from 'node:http';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { launchChromium } from '../support/browser';
import { API, DEMO, DEMO_PASSWORD, LocalServer, until } from '../support/server';
import { serveUi, signIn, UI } from './frameSupport';

let server: LocalServer;
let ui: Server;
let browser: Browser;

// Monday 2026-03-02, 08:30 in Los Angeles.
const START = '2026-03-02T16:30:00Z';

beforeAll(async () => {
  server = await LocalServer.start(['--clock-start', START]);
  ui = await serveUi();
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await new Promise((r) => (ui ? ui.close(r) : r(undefined)));
  await server?.stop();
});

async function adminToken(): Promise<string> {
  const r = await fetch(`${API}/auth/headless-login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ companyName: DEMO.company, username: DEMO.admin, password: DEMO_PASSWORD, productId: 'ads' }),
  });
  return ((await r.json()) as { access_token: string }).access_token;
}

async function api<T>(path: string, token: string, init: RequestInit = {}): Promise<T> {
  const r = await fetch(`${API}${path}`, {
    ...init,
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
  });
  if (!r.ok) throw new Error(`${path}: ${r.status} ${await r.text()}`);
  return (await r.json()) as T;
}

interface Plan {
  id: string;
  planName: string;
  campaignId: string;
  isActive: boolean;
  schedule: { slots: { day: number; start: number; end: number; action: string; amount?: number }[] };
}
interface HistoryEntry {
  planId?: string;
  afterData?: { result?: string };
}

describe('schedule page', () => {
  it('adds a slot from the grid, enables the plan and shows its single execution', async () => {
    const token = await adminToken();
    const accounts = await api<{ id: string; timezone: string; profileId: string | null }[]>('/ads/accounts', token);
    const la = accounts.find((a) => a.timezone === 'America/Los_Angeles' && a.profileId);
    expect(la).toBeDefined();
    const plans = await api<Plan[]>(`/ads/dayparting-plans?accountId=${la!.id}`, token);
    const active = plans.find((p) => p.isActive)!;
    // Disable the seeded plan first, through the page's own call, so that the page enables it.
    const fresh = await api<Plan[]>(`/ads/dayparting-plans?accountId=${la!.id}`, token);
    const current = fresh.find((p) => p.id === active.id) as Plan & { updatedAt: string };
    const off = await fetch(`${API}/ads/dayparting-plans/${active.id}/state`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({ isActive: false, confirmed: true, expectedVersion: current.updatedAt }),
    });
    expect(off.status).toBe(204);

    const context = await browser.newContext({ viewport: { width: 1600, height: 1000 } });
    const page = await context.newPage();
    await signIn(page, DEMO.admin);
    await page.goto(`${UI}/schedule?adAccountId=${la!.id}&profileId=${la!.profileId}`);

    await page.getByLabel('分时计划').click();
    await page.getByRole('option', { name: active.planName }).click();
    // Monday 9:00 is empty in the seeded plan: pressing it presets one hour of budget.
    await page.getByRole('gridcell', { name: '周一 9点无动作' }).click();
    const editor = page.getByRole('dialog', { name: '编辑分时计划' });
    await editor.getByLabel(/日预算/).fill('88');
    await editor.getByRole('button', { name: '添加时段' }).click();
    await editor.getByRole('button', { name: '保存并保持停用' }).click();
    await until('the editor to close', async () => !(await editor.isVisible()));
    await page.getByRole('gridcell', { name: '周一 9点设置日预算' }).waitFor();

    await page.getByRole('button', { name: '启用计划' }).click();
    const dialog = page.getByRole('dialog', { name: '启用分时计划' });
    await dialog.getByLabel('已核对受控对象、时区及动作').check();
    await dialog.getByRole('button', { name: '确认' }).click();
    await until('the plan to be enabled', async () =>
      (await api<Plan[]>(`/ads/dayparting-plans?accountId=${la!.id}`, token)).find((p) => p.id === active.id)
        ?.isActive,
    );

    // 09:00:30 local: the slot runs once.
    const moved = await fetch(`${API}/test-hooks/clock`, {
      method: 'PUT',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ now: '2026-03-02T17:00:30Z' }),
    });
    expect(moved.status).toBe(200);
    const ran = () =>
      api<HistoryEntry[]>(`/ads/dayparting-plans/history?accountId=${la!.id}`, token).then((h) =>
        h.filter((e) => e.planId === active.id && e.afterData?.result === 'succeeded'),
      );
    const before = (await ran()).length;
    await until('the slot to run', async () => (await ran()).length === before + 1);

    await page.getByRole('tab', { name: '执行历史' }).click();
    const history = page.getByRole('table', { name: '分时执行历史' });
    await expect.poll(() => history.getByRole('row').count(), { timeout: 20_000 }).toBeGreaterThan(1);
    await expect.poll(() => history.textContent()).toContain('succeeded');

    const audit = await api<{ source: string; afterData: { budgetAmount?: number } }[]>(
      `/ads/audit-log?entityKind=campaign&entityId=${active.campaignId}`,
      token,
    );
    expect(audit[0]).toMatchObject({ source: 'dayparting', afterData: { budgetAmount: 88 } });
    expect((await ran()).length).toBe(before + 1);
    await context.close();
  });
});
