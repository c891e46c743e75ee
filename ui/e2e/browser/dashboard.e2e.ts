// The dashboard in Chromium against the real local server with demo data: per-currency groups
// under the scope bar, the 7d note, narrowing by shop, the monitoring view, and a budget proposal
// through preview, approval and execution (and its rejection after an edit made on Amazon).
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium, openUi, Preview } from '../support/browser';
import { API, DEMO, DEMO_PASSWORD, LocalServer } from '../support/server';

let server: LocalServer;
let preview: Preview;
let browser: Browser;

beforeAll(async () => {
  server = await LocalServer.start();
  preview = await Preview.start();
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await preview?.stop();
  await server?.stop();
});

const poll = <T>(read: () => Promise<T>) => expect.poll(read, { timeout: 30_000, interval: 100 });

async function signIn(page: Page) {
  await page.getByLabel('公司名称').fill(DEMO.company);
  await page.getByLabel('用户名').fill(DEMO.admin);
  await page.getByLabel('密码', { exact: true }).fill(DEMO_PASSWORD);
  await page.getByRole('button', { name: '登录', exact: true }).click();
}

// The tab's path carries the page state (view, window, shop), so match its start only.
const dashboard = (page: Page) => page.locator('[data-tab-path^="/dashboard"][data-active="true"]');

describe('dashboard', () => {
  it('shows figures per currency under the scope bar, narrows by shop and notes 7d gaps', async () => {
    const { context, page } = await openUi(browser);
    await signIn(page);
    const d = dashboard(page);
    await d.getByTestId('scope-bar').waitFor({ timeout: 30_000 });
    await d.locator('.dashboard-group').first().waitFor({ timeout: 30_000 });
    await poll(() => d.locator('.dashboard-group').count()).toBeGreaterThan(1);
    const keys = await d
      .locator('.dashboard-group')
      .evaluateAll((els) => els.map((e) => e.getAttribute('data-group')));
    expect(new Set(keys).size).toBe(keys.length);
    await poll(() =>
      d.locator('[data-metric="spend"] .ads-metric-value').first().textContent(),
    ).not.toBe('—');
    expect(await d.getByTestId('unsupported-attribution').count()).toBe(0);

    await d.getByRole('button', { name: '统计口径' }).click();
    await page.getByRole('menu').getByText('7 天归因', { exact: true }).click();
    await d.getByTestId('unsupported-attribution').waitFor();

    // Pressing a shop in "spend by shop" narrows the page to it.
    const first = d.locator('.dashboard-shop-entry').first();
    const name = (await first.locator('.dashboard-shop-name').textContent())!;
    await first.click();
    await poll(() => d.locator('.dashboard-accounts tbody tr').count()).toBe(1);
    expect(await d.locator('.dashboard-accounts tbody tr').textContent()).toContain(name);
    await context.close();
  });

  it('shows today monitoring with delivery issues and refreshes today', async () => {
    const { context, page } = await openUi(browser);
    await signIn(page);
    const d = dashboard(page);
    await d.locator('.dashboard-group').first().waitFor({ timeout: 30_000 });
    await d.getByRole('tab', { name: '今日监控' }).click();
    await d.locator('.today-panel').waitFor({ timeout: 30_000 });
    await d.locator('.today-group').first().waitFor({ state: 'attached', timeout: 30_000 });
    await d.locator('.issue-queue [data-issue]').first().waitFor({ timeout: 30_000 });
    const issues = await d
      .locator('.issue-queue [data-issue]')
      .evaluateAll((els) => els.map((e) => e.getAttribute('data-issue')));
    expect(issues[0]).toBe('payment'); // most urgent first
    await d.getByRole('button', { name: '请求今日报表' }).click();
    await d.getByText('已检查今日报表任务', { exact: false }).waitFor();
    await d.locator('.issue-queue').getByRole('button', { name: '详情' }).first().click();
    await page.getByRole('dialog').getByText('预算变更时间线', { exact: false }).waitFor();
    await context.close();
  });

  it('takes a budget proposal through preview, approval and execution', async () => {
    const { context, page } = await openUi(browser);
    await signIn(page);
    const d = dashboard(page);
    await d.locator('.dashboard-group').first().waitFor({ timeout: 30_000 });
    await d.getByRole('button', { name: 'AI 分析' }).first().click();
    const drawer = page.getByRole('dialog');
    // Find the group's campaign that gets a proposal (the demo prepares one per shop).
    const select = drawer.getByLabel('选择活动');
    let found = false;
    for (let i = 0; i < 25 && !found; i++) {
      await select.click();
      const items = page.getByRole('option');
      if (i >= (await items.count())) break;
      await items.nth(i).click();
      await drawer.getByRole('button', { name: '分析预算候选' }).click();
      await drawer
        .locator('[data-testid="insight-result"], [data-testid="insight-insufficient"]')
        .first()
        .waitFor();
      found = (await drawer.locator('[data-proposal]').count()) > 0;
    }
    expect(found).toBe(true);
    const box = drawer.locator('[data-proposal]').first();
    await box.getByRole('button', { name: '读取平台并生成预览' }).click();
    await box.getByTestId('insight-preview').waitFor();
    await box.getByLabel('我已核对预算前后值', { exact: false }).check();
    await box.getByRole('button', { name: '确认修改预算' }).dblclick();
    await drawer
      .locator('.insight-execution[data-status="succeeded"]')
      .getByText('平台已确认')
      .waitFor({ timeout: 30_000 });
    await poll(() => drawer.locator('.insight-execution').count()).toBe(1);

    // An edit made on Amazon after the preview: the execution is refused, nothing is sent.
    await drawer.getByRole('button', { name: '分析预算候选' }).click();
    const again = drawer.locator('[data-proposal]').first();
    await again.getByRole('button', { name: '读取平台并生成预览' }).click();
    await again.getByTestId('insight-preview').waitFor();
    const localId = await drawer.locator('.insight-panel').getAttribute('data-campaign');
    const edit = await fetch(`${API}/test-hooks/platform-edits`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ kind: 'campaign', localId, changes: { budgetAmount: 12.34 } }),
    });
    expect(edit.status).toBe(204);
    await again.getByLabel('我已核对预算前后值', { exact: false }).check();
    await again.getByRole('button', { name: '确认修改预算' }).click();
    await again.locator('[data-status="rejected"]').waitFor();
    await drawer
      .locator('.insight-execution[data-status="rejected"]')
      .first()
      .waitFor({ timeout: 30_000 });
    await context.close();
  });
});
