// Helpers for the UI's own shell tests: the page's session state, signing in through the sign-in
// page, and the stand-in sibling program.
import { execFile } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { buildDir, shellBinary, type Shell } from '../support/shell';
import { API } from '../support/server';

const run = promisify(execFile);
export const siblingBinary = join(buildDir, 'tools', 'sibling', 'talvex-sibling');

export interface PageState {
  loginShown: boolean;
  tokens: { accessToken: string; refreshToken: string; orgId: string; expiresAt: number } | null;
  activeTabPath: string | null;
  tabPaths: string[];
  destination: string | null;
}

export function pageState(shell: Shell): Promise<PageState> {
  return shell.exec<PageState>(`
    const raw = sessionStorage.getItem('talvex_tokens');
    const active = document.querySelector('[role="tabpanel"][data-active="true"]');
    return {
      loginShown: !!document.querySelector('[data-testid="login-page"]'),
      tokens: raw ? JSON.parse(raw) : null,
      activeTabPath: active ? active.getAttribute('data-tab-path') : null,
      tabPaths: [...document.querySelectorAll('[role="tabpanel"][data-tab-path]')].map((p) => p.getAttribute('data-tab-path')),
      destination: sessionStorage.getItem('ads-business-destination'),
    };`);
}

/** Types into the sign-in page the way React sees typing, and presses the sign-in button. */
export async function signInThroughPage(shell: Shell, company: string, username: string, password: string) {
  await shell.exec(
    `// The save-password question would block the page under automation.
     window.confirm = () => false;
     const type = (name, value) => {
       const input = document.querySelector('input[name="' + name + '"]');
       if (!input) throw new Error('no field ' + name);
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
       input.dispatchEvent(new Event('input', { bubbles: true }));
     };
     type('company', arguments[0]);
     type('username', arguments[1]);
     type('password', arguments[2]);`,
    company,
    username,
    password,
  );
  await shell.exec(
    `const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '登录');
     if (!button || button.disabled) throw new Error('the sign-in button is not ready');
     button.click();`,
  );
}

/** Runs talvex-sibling with the shell's environment (session directory, D-Bus session). */
export async function sibling(shell: Shell, args: string[]): Promise<string> {
  const { stdout } = await run(siblingBinary, args, {
    env: { ...shell.env, TALVEX_ADS_BIN: shellBinary },
  });
  return stdout;
}

export function sessionFile(shell: Shell): Record<string, unknown> | null {
  const path = join(String(shell.env.TALVEX_SESSION_RUNTIME_DIR), 'talvex-session.json');
  if (!existsSync(path)) return null;
  try {
    return JSON.parse(readFileSync(path, 'utf8'));
  } catch {
    return null;
  }
}

export interface LoginAnswer {
  access_token: string;
  refresh_token: string;
  expires_in: number;
  org_id: string;
  scopes: string[];
}

/** Signs in from outside the UI, as a sibling program would. */
export async function serverLogin(company: string, username: string, password: string): Promise<LoginAnswer> {
  const res = await fetch(`${API}/auth/headless-login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ companyName: company, username, password, productId: 'ads' }),
  });
  if (!res.ok) throw new Error(`sign-in failed: ${res.status} ${await res.text()}`);
  return (await res.json()) as LoginAnswer;
}
