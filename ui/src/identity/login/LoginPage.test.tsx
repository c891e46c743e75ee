import { MantineProvider } from '@mantine/core';
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { AuthProvider } from '../session/AuthProvider';
import { json, stubFetch } from '../session/testing/fakeShell';
import { LoginPage } from './LoginPage';

const realFetch = globalThis.fetch;

beforeAll(() => {
  window.matchMedia ??= ((query: string) => ({
    matches: false,
    media: query,
    addEventListener: () => {},
    removeEventListener: () => {},
    addListener: () => {},
    removeListener: () => {},
  })) as unknown as typeof window.matchMedia;
  (window as unknown as { ResizeObserver: unknown }).ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
  Element.prototype.scrollIntoView ??= () => {};
});
beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});
afterEach(() => {
  globalThis.fetch = realFetch;
});

function renderPage() {
  const calls = stubFetch({
    'GET /auth/sso/enforce-status': () => json({ enforced: false }),
    'POST /auth/headless-login': () => json({ message: '密码错误' }, 401),
  });
  render(
    <MantineProvider>
      <AuthProvider>
        <LoginPage />
      </AuthProvider>
    </MantineProvider>,
  );
  return calls;
}

const field = (label: string) => screen.getByLabelText(label, { exact: true, selector: 'input' });

describe('sign-in page', () => {
  it('moves through the fields with Enter and refuses a password of blanks', async () => {
    const calls = renderPage();
    const user = userEvent.setup();
    await user.click(field('公司名称'));
    await user.keyboard('acme{Enter}');
    expect(field('用户名')).toHaveFocus();
    await user.keyboard('alice{Enter}');
    expect(field('密码')).toHaveFocus();
    await user.keyboard('   {Enter}');
    expect(screen.getByRole('alert')).toHaveTextContent('请填写所有字段');
    expect(calls.filter((c) => c.url.includes('headless-login'))).toHaveLength(0);
  });

  it('sends a password with leading blanks unchanged and shows the refusal', async () => {
    const calls = renderPage();
    const user = userEvent.setup();
    await user.type(field('公司名称'), ' acme ');
    await user.type(field('用户名'), 'alice');
    await user.type(field('密码'), '  pw');
    await user.click(screen.getByRole('button', { name: '登录' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('密码错误');
    const login = calls.find((c) => c.url.includes('headless-login'))!;
    expect(JSON.parse(login.init.body as string)).toMatchObject({ companyName: 'acme', username: 'alice', password: '  pw' });
  });

  it('asks for a company before single sign-on and stays on the page', async () => {
    renderPage();
    await userEvent.click(screen.getByRole('button', { name: '使用钉钉登录' }));
    expect(screen.getByRole('alert')).toHaveTextContent('请先输入公司名称,再使用第三方账号登录');
  });

  it('offers the history and removes a company with its "×"', async () => {
    localStorage.setItem(
      'talvex_login_history',
      JSON.stringify({
        records: [
          { company: 'acme', username: 'alice' },
          { company: 'globex', username: 'bob' },
        ],
        savedPasswords: { 'acme::alice': 'x' },
      }),
    );
    renderPage();
    expect(field('公司名称')).toHaveValue('acme');
    expect(field('用户名')).toHaveValue('alice');
    const user = userEvent.setup();
    await user.click(field('公司名称'));
    await user.click(await screen.findByText('globex'));
    expect(field('用户名')).toHaveValue('bob');
    await user.click(field('公司名称'));
    // jsdom never finishes the dropdown's transition, so it stays hidden to role queries.
    await user.click(screen.getByRole('button', { name: '删除 acme 的登录历史', hidden: true }));
    const stored = JSON.parse(localStorage.getItem('talvex_login_history')!);
    expect(stored).toEqual({ records: [{ company: 'globex', username: 'bob' }], savedPasswords: {} });
    // The current company stays: only the removed one empties the fields.
    expect(field('公司名称')).toHaveValue('globex');
  });
});
