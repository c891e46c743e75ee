// Alerts and warnings in Chromium against the local server: a rule made in the dialog raises one
// inbox task and one notification when the simulated clock passes the hour, the task is resolved
// with a note from the warnings page, and a keyword-warning card's drawer lists as many rows as
// the card counts (up to 50).
import type { Server } from 'node:http';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { launchChromium } from '../support/browser';
import { API, DEMO, DEMO_PASSWORD, LocalServer, until } from '../support/server';
import { serveUi, signIn, UI } from './frameSupport';

let server: LocalServer;
let ui: Server;
let browser: Browser;
let token = '';

beforeAll(async () => {
  server = await LocalServer.start();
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

async function get<T>(path: string): Promise<T> {
  const r = await fetch(`${API}${path}`, { headers: { Authorization: `Bearer ${token}` } });
  if (!r.ok) throw new Error(`${path}: ${r.status}`);
  return (await r.json()) as T;
}

interface Task {
  id: string;
  ruleId: string | null;
  status: string;
  message: string;
}

describe('alerts', () => {
  it('raises one task and one notification per crossing, resolved from the warnings page', async () => {
    const accounts =
      await get<{ id: string; profileId?: string; isActive?: boolean }[]>('/ads/accounts');
    const account = accounts.find((a) => a.profileId)!;
    const context = await browser.newContext({ viewport: { width: 1366, height: 900 } });
    const page = await context.newPage();
    await page.goto(UI + '/');
    const scope = `adAccountId=${account.id}&profileId=${account.profileId}`;
    await page.evaluate(
      (d) => sessionStorage.setItem('ads-business-destination', d),
      `/alerts?${scope}`,
    );
    await signIn(page, 'admin');

    const create = page.getByRole('button', { name: '新建预警' });
    await until('the rule table', () => page.getByRole('table', { name: '预警配置' }).isVisible());
    await create.click();
    const dialog = page.getByRole('dialog');
    await dialog.getByLabel('规则名称').fill('E2E spend watch');
    await dialog.getByLabel('阈值').fill('0');
    const save = dialog.getByRole('button', { name: '保存预警' });
    expect(await save.isDisabled()).toBe(true);
    await dialog.getByLabel('已核对当前账号、条件、观察窗口与启用状态').check();
    await save.click();
    await until('the new rule in the table', () =>
      page.getByRole('cell', { name: 'E2E spend watch' }).isVisible(),
    );
    const rules = await get<{ id: string; ruleName: string }[]>(
      `/ads/alert-configs?accountId=${account.id}`,
    );
    const rule = rules.find((r) => r.ruleName === 'E2E spend watch')!;

    // Three hourly evaluations: the comparison holds at each, one task and one notification.
    const mine = async () =>
      (await get<Task[]>(`/ads/alert-inbox?accountId=${account.id}`)).filter(
        (t) => t.ruleId === rule.id,
      );
    for (let hour = 0; hour < 3; hour++) {
      const clock = await (await fetch(`${API}/test-hooks/clock`)).json();
      const next = new Date(Date.parse(clock.now) + 3_600_000).toISOString();
      await fetch(`${API}/test-hooks/clock`, {
        method: 'PUT',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ now: next }),
      });
      await until('the hourly evaluation', async () => (await mine()).length === 1);
    }
    const notified = async () =>
      (
        await get<{ data: { type: string; data?: { ruleId?: string } }[] }>(
          '/notifications?limit=100',
        )
      ).data.filter((n) => n.type === 'ads.alert' && n.data?.ruleId === rule.id);
    await until('the notification', async () => (await notified()).length === 1);
    expect(await mine()).toHaveLength(1);
    const task = (await mine())[0];

    // The live bell counts the new notification; the warnings page holds the task.
    await page.locator('.talvex-side-panel').getByRole('button', { name: '待办与提醒' }).click();
    const row = page.locator(`tr[data-task-id="${task.id}"]`);
    await until('the task in the inbox', () => row.isVisible());
    await row.getByRole('button', { name: '查看问题' }).click();
    const drawer = page.getByRole('dialog');
    const confirm = drawer.getByRole('button', { name: '确认处理' });
    expect(await confirm.isDisabled()).toBe(true);
    await drawer.getByLabel('处理说明').fill('Budget checked with the shop');
    await confirm.click();
    await until('the task resolved', async () => (await mine())[0].status === 'resolved');
    await until('the pending tab without it', async () => !(await row.isVisible()));
    await context.close();
  });

  it("lists as many rows in a keyword warning's drawer as its card counts", async () => {
    const context = await browser.newContext({ viewport: { width: 1366, height: 900 } });
    const page = await context.newPage();
    await page.goto(UI + '/');
    await page.evaluate(() => sessionStorage.setItem('ads-business-destination', '/warnings'));
    await signIn(page, 'admin');
    await page.getByRole('button', { name: '指标诊断工具' }).click();
    await page.getByRole('tab', { name: '关键词预警' }).click();
    const card = page.locator('[data-counter="numImpressions"]');
    const value = card.getByTestId('counter-value');
    await until('the counter', async () => /^\d+$/.test(await value.innerText()));
    const count = Number(await value.innerText());
    expect(count).toBeGreaterThan(0);
    await card.click();
    const rows = page.getByTestId('indicator-detail').locator('tbody tr');
    await until('the detail rows', async () => (await rows.count()) === Math.min(count, 50));
    await context.close();
  });
});
