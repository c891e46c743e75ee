// The sign-in page. Its texts are built in and Chinese whatever the UI language.
import {
  ActionIcon,
  Button,
  Card,
  CloseButton,
  Combobox,
  Divider,
  Group,
  InputBase,
  PasswordInput,
  Stack,
  Text,
  TextInput,
  useCombobox,
} from '@mantine/core';
import { IconEye, IconEyeOff, IconLock } from '@tabler/icons-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import type { KeyboardEvent } from 'react';
import { authEndpoints } from '../../foundation/api/catalogue/auth';
import { call, endpointUrl } from '../../foundation/api/endpoint';
import { MARKS, markTime } from '../../platform/startupMarks';
import { useAuth } from '../session/AuthProvider';
import { pendingShellWrite } from '../session/sessionClient';
import {
  clearHistory,
  HISTORY_KEY,
  loadSavedPassword,
  readHistory,
  savePassword,
  usernameFor,
  withoutCompany,
  withoutPassword,
  withRecord,
  writeHistory,
} from './loginHistory';
import { LOGIN_TEXTS as T, PROVIDERS, type ProviderId } from './loginTexts';
import '@mantine/core/styles/UnstyledButton.css';
import '@mantine/core/styles/Paper.css';
import '@mantine/core/styles/Card.css';
import '@mantine/core/styles/Stack.css';
import '@mantine/core/styles/Group.css';
import '@mantine/core/styles/Text.css';
import '@mantine/core/styles/Input.css';
import '@mantine/core/styles/PasswordInput.css';
import '@mantine/core/styles/ActionIcon.css';
import '@mantine/core/styles/CloseButton.css';
import '@mantine/core/styles/Loader.css';
import '@mantine/core/styles/Button.css';
import '@mantine/core/styles/Popover.css';
import '@mantine/core/styles/Combobox.css';
import '@mantine/core/styles/Divider.css';
import './login.css';

export const APP_NAME = 'Talvex Ads';
export const APP_SUBTITLE = '智能广告投放与优化';
export const APP_CODE = 'ads';
export const SSO_CHECK_DELAY_MS = 600;

/** The page's origin; custom schemes that report "null" are rebuilt from protocol and host. */
export function pageOrigin(): string {
  const { origin, protocol, host } = window.location;
  return origin && origin !== 'null' ? origin : `${protocol}//${host}`;
}

export function ssoAuthorizeUrl(provider: ProviderId, company: string, origin = pageOrigin()): string {
  const query = new URLSearchParams({ returnTo: origin, slug: company, app: APP_CODE });
  return endpointUrl(authEndpoints.ssoAuthorize, {
    params: { provider },
    query: `?${query.toString()}`,
  });
}

/** Whether the company enforces single sign-on; failures count as not enforced. */
async function fetchEnforced(company: string, signal: AbortSignal): Promise<boolean> {
  try {
    const body = await call(authEndpoints.ssoEnforced, {
      query: `?company=${encodeURIComponent(company)}`,
      signal,
    });
    return body?.enforced === true;
  } catch {
    return false;
  }
}

function messageOf(error: unknown): string {
  return error instanceof Error && error.message ? error.message : T.loginFailed;
}

interface CompanyFieldProps {
  value: string;
  companies: string[];
  disabled: boolean;
  onChange(value: string): void;
  onRemove(company: string): void;
  onEnter(): void;
}

function CompanyField({ value, companies, disabled, onChange, onRemove, onEnter }: CompanyFieldProps) {
  const combobox = useCombobox({ onDropdownClose: () => combobox.resetSelectedOption() });
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== 'Enter' || e.nativeEvent.isComposing) return;
    // A highlighted option is picked by the combo box itself.
    if (combobox.dropdownOpened && combobox.getSelectedOptionIndex() >= 0) return;
    e.preventDefault();
    combobox.closeDropdown();
    onEnter();
  };
  if (companies.length === 0) {
    return (
      <TextInput
        label={T.company}
        placeholder={T.companyPlaceholder}
        value={value}
        disabled={disabled}
        autoComplete="organization"
        name="company"
        onChange={(e) => onChange(e.currentTarget.value)}
        onKeyDown={onKeyDown}
      />
    );
  }
  return (
    <Combobox
      store={combobox}
      onOptionSubmit={(picked) => {
        onChange(picked);
        combobox.closeDropdown();
      }}
      withinPortal={false}
    >
      <Combobox.Target>
        <InputBase
          label={T.company}
          placeholder={T.companyPlaceholder}
          value={value}
          disabled={disabled}
          name="company"
          autoComplete="off"
          rightSection={<Combobox.Chevron />}
          rightSectionPointerEvents="none"
          onChange={(e) => {
            onChange(e.currentTarget.value);
            combobox.openDropdown();
          }}
          onFocus={() => combobox.openDropdown()}
          onClick={() => combobox.openDropdown()}
          onBlur={() => combobox.closeDropdown()}
          onKeyDown={onKeyDown}
        />
      </Combobox.Target>
      <Combobox.Dropdown>
        <Combobox.Options>
          {companies.map((company) => (
            // The delete button sits beside its option: option contents are not reachable controls.
            <Group key={company} wrap="nowrap" gap={4} className="talvex-login-history-row">
              <Combobox.Option value={company} style={{ flex: 1 }}>
                {company}
              </Combobox.Option>
              <CloseButton
                size="sm"
                aria-label={`删除 ${company} 的登录历史`}
                onMouseDown={(e) => e.preventDefault()}
                onClick={(e) => {
                  e.stopPropagation();
                  onRemove(company);
                }}
              >
                ×
              </CloseButton>
            </Group>
          ))}
        </Combobox.Options>
      </Combobox.Dropdown>
    </Combobox>
  );
}

export function LoginPage() {
  const { login } = useAuth();
  const [companies, setCompanies] = useState<string[]>(() => readHistory().records.map((r) => r.company));
  const [company, setCompany] = useState('');
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [showHint, setShowHint] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [enforced, setEnforced] = useState(false);
  const [ssoStarting, setSsoStarting] = useState(false);
  const [revealed, setRevealed] = useState(false);
  const usernameRef = useRef<HTMLInputElement>(null);
  const passwordRef = useRef<HTMLInputElement>(null);
  // Later fills win: a slower decryption for an earlier pair is dropped.
  const fillSeq = useRef(0);

  const tryFillPassword = useCallback(async (c: string, u: string) => {
    const seq = ++fillSeq.current;
    const saved = await loadSavedPassword(c, u);
    if (seq !== fillSeq.current || saved === null) return;
    setPassword(saved);
    setShowHint(true);
  }, []);

  const clearPassword = () => {
    fillSeq.current++;
    setPassword('');
    setShowHint(false);
  };

  // Start: the most recent company with its user name and saved password.
  useEffect(() => {
    markTime(MARKS.signInReady);
    const first = readHistory().records[0];
    if (!first) return;
    setCompany(first.company);
    if (first.username) {
      setUsername(first.username);
      void tryFillPassword(first.company, first.username);
    }
  }, [tryFillPassword]);

  // Other windows of the same origin changing (or clearing) the history.
  useEffect(() => {
    const onStorage = (e: StorageEvent) => {
      if (e.key === HISTORY_KEY || e.key === null) {
        setCompanies(readHistory().records.map((r) => r.company));
      }
    };
    window.addEventListener('storage', onStorage);
    return () => window.removeEventListener('storage', onStorage);
  }, []);

  // Single-sign-on enforcement, 600 ms after the company last changed.
  const trimmedCompany = company.trim();
  useEffect(() => {
    setEnforced(false);
    if (!trimmedCompany || PROVIDERS.length === 0) return;
    const controller = new AbortController();
    const timer = window.setTimeout(() => {
      fetchEnforced(trimmedCompany, controller.signal).then((value) => {
        if (!controller.signal.aborted) setEnforced(value);
      });
    }, SSO_CHECK_DELAY_MS);
    return () => {
      window.clearTimeout(timer);
      controller.abort();
    };
  }, [trimmedCompany]);

  const changeCompany = (value: string) => {
    setCompany(value);
    const found = usernameFor(readHistory(), value);
    setUsername(found);
    clearPassword();
    if (found) void tryFillPassword(value, found);
  };

  const removeCompany = (value: string) => {
    const history = withoutCompany(readHistory(), value);
    writeHistory(history);
    setCompanies(history.records.map((r) => r.company));
    if (value === company) {
      setCompany('');
      setUsername('');
      clearPassword();
    }
  };

  const clearAll = () => {
    clearHistory();
    setCompanies([]);
    setCompany('');
    setUsername('');
    clearPassword();
  };

  const submit = async () => {
    if (busy) return;
    const c = company.trim();
    const u = username.trim();
    if (!c || !u || !password.trim()) {
      setError(T.fillAll);
      return;
    }
    setError(null);
    setBusy(true);
    try {
      await login(c, u, password);
      await pendingShellWrite();
      writeHistory(withRecord(readHistory(), c, u));
      const saved = await loadSavedPassword(c, u);
      if (saved === null && window.confirm(T.savePasswordPrompt)) {
        await savePassword(c, u, password);
      }
    } catch (e) {
      setError(messageOf(e));
    } finally {
      setBusy(false);
    }
  };

  const startSso = (provider: ProviderId) => {
    if (ssoStarting) return;
    const c = company.trim();
    if (!c) {
      setError(T.ssoNeedCompany);
      return;
    }
    setSsoStarting(true);
    window.location.assign(ssoAuthorizeUrl(provider, c));
  };

  const enterTo = (next: React.RefObject<HTMLInputElement | null>) => (e: KeyboardEvent) => {
    if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
      e.preventDefault();
      next.current?.focus();
    }
  };

  const anyEmpty = !company || !username || !password;

  return (
    <div className="talvex-login-page" data-testid="login-page">
      <div className="talvex-login-glow talvex-login-glow--identity" aria-hidden />
      <div className="talvex-login-glow talvex-login-glow--action" aria-hidden />
      <Card className="talvex-login-card" radius="lg" padding="md" shadow="xl" withBorder>
        <Stack gap={10}>
          <Stack gap={2} align="center">
            <div className="talvex-login-logo">
              <img src="/assets/logo.svg" alt={APP_NAME} width={28} height={28} />
            </div>
            <Text component="h1" fw={700} fz={20} m={0}>
              {APP_NAME}
            </Text>
            <Text c="dimmed" fz="sm">
              {APP_SUBTITLE}
            </Text>
          </Stack>

          <CompanyField
            value={company}
            companies={companies}
            disabled={busy}
            onChange={changeCompany}
            onRemove={removeCompany}
            onEnter={() => usernameRef.current?.focus()}
          />

          {enforced ? (
            <Text fz="sm" c="var(--color-warning)" data-testid="sso-enforced">
              {T.ssoEnforced}
            </Text>
          ) : (
            <>
              <TextInput
                ref={usernameRef}
                label={T.username}
                placeholder={T.usernamePlaceholder}
                value={username}
                disabled={busy}
                name="username"
                autoComplete="username"
                onChange={(e) => {
                  setUsername(e.currentTarget.value);
                  clearPassword();
                }}
                onBlur={(e) => {
                  const u = e.currentTarget.value;
                  if (!password && company.trim() && u.trim()) void tryFillPassword(company, u);
                }}
                onKeyDown={enterTo(passwordRef)}
              />
              <Stack gap={4}>
                <PasswordInput
                  ref={passwordRef}
                  label={T.password}
                  placeholder={T.passwordPlaceholder}
                  value={password}
                  disabled={busy}
                  name="password"
                  autoComplete="current-password"
                  visible={revealed}
                  onVisibilityChange={setRevealed}
                  visibilityToggleButtonProps={{ 'aria-label': revealed ? '隐藏密码' : '显示密码' }}
                  visibilityToggleIcon={({ reveal }) =>
                    reveal ? <IconEyeOff size={16} /> : <IconEye size={16} />
                  }
                  onChange={(e) => {
                    setPassword(e.currentTarget.value);
                    if (showHint) setShowHint(false);
                  }}
                  onKeyDown={(e) => {
                    if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
                      e.preventDefault();
                      void submit();
                    }
                  }}
                />
                {showHint && (
                  <Text
                    component="button"
                    type="button"
                    className="talvex-login-hint"
                    fz="xs"
                    c="dimmed"
                    onClick={() => {
                      const c = company.trim();
                      const u = username.trim();
                      writeHistory(withoutPassword(readHistory(), c, u));
                      clearPassword();
                    }}
                  >
                    {T.savedPasswordHint}
                  </Text>
                )}
              </Stack>
            </>
          )}

          {error && (
            <Text role="alert" fz="sm" c="var(--color-danger)" data-testid="login-error">
              {error}
            </Text>
          )}

          {!enforced && (
            <Button
              className="talvex-login-submit"
              fullWidth
              size="sm"
              disabled={busy || anyEmpty}
              onClick={() => void submit()}
            >
              {busy ? T.signingIn : T.signIn}
            </Button>
          )}

          {PROVIDERS.length > 0 && (
            <>
              <Divider label={T.or} labelPosition="center" />
              <Group justify="center" gap="lg">
                {PROVIDERS.map((p) => (
                  <ActionIcon
                    key={p.id}
                    size={38}
                    radius="xl"
                    variant="default"
                    aria-label={T.loginWith[p.id]}
                    title={T.loginWith[p.id]}
                    disabled={ssoStarting}
                    style={{ borderColor: p.color }}
                    onClick={() => startSso(p.id)}
                  >
                    <img src={p.logo} alt={p.alt} width={24} height={24} />
                  </ActionIcon>
                ))}
              </Group>
              <Text ta="center" fz="xs" c="dimmed">
                {T.orUseSso}
              </Text>
            </>
          )}

          <Stack gap={2} align="center">
            <Button variant="subtle" size="compact-xs" color="gray" onClick={clearAll}>
              {T.clearHistory}
            </Button>
            <Group justify="center" gap={6}>
              <IconLock size={14} aria-hidden />
              <Text fz="xs" c="dimmed">
                {T.dataProtected}
              </Text>
            </Group>
            <Text ta="center" fz={11} c="dimmed" className="talvex-login-footer">
              © Talvex · {APP_NAME}
            </Text>
          </Stack>
        </Stack>
      </Card>
    </div>
  );
}

export default LoginPage;
