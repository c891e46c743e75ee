// The authorization progress dialog: steps, status, hint, live countdown and the actions on the
// open attempt. Closing it never cancels the request.
import { Alert, Button, Group, Loader, Modal, Stack, Stepper, Text } from '@mantine/core';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { hintKey, isTerminal, isWaiting, remainingText, stepOf, type Attempt } from './attempt';
import type { AttemptAction } from './useAuthorization';

export interface ProgressDialogProps {
  opened: boolean;
  shopName: string;
  attempt: Attempt;
  busy: boolean;
  error: string | null;
  pollError: string | null;
  copied: boolean;
  onClose: () => void;
  onAction: (kind: AttemptAction) => void;
  onRestart: () => void;
}

function Countdown({ expiresAt }: { expiresAt: number }) {
  const { t } = useTranslation('authz');
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const id = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(id);
  }, []);
  return <Text size="sm" data-testid="auth-countdown">{t('unified.remaining', { time: remainingText(expiresAt, now) })}</Text>;
}

export function ProgressDialog(p: ProgressDialogProps) {
  const { t } = useTranslation('authz');
  const a = p.attempt;
  const terminal = isTerminal(a.status);
  const waiting = isWaiting(a.status);
  const manual = a.mode === 'manual';
  const heading =
    manual && a.status === 'awaiting_seller' ? t('unified.manualTitle') : t(`unified.status.${a.status}`);
  const warning = (terminal && a.status !== 'completed') || a.status === 'launch_failed' || !!p.error;
  const body = a.status === 'failed' && a.message ? a.message : t(hintKey(a));
  return (
    <Modal
      opened={p.opened}
      onClose={p.onClose}
      title={`${p.shopName} · ${t('unified.progress')}`}
      size="lg"
      data-testid="auth-progress"
    >
      <Stack gap="sm">
        <Text size="sm" c="dimmed">
          {t('unified.subtitle')}
        </Text>
        <Stepper active={stepOf(a.status)} size="sm" aria-label={t('unified.steps')}>
          <Stepper.Step label={t(manual ? 'unified.step.link' : 'unified.step.browser')} />
          <Stepper.Step label={t('unified.step.consent')} />
          <Stepper.Step label={t('unified.step.result')} />
        </Stepper>
        <Group gap="xs">
          {a.status === 'completed' ? (
            <Text c="teal" aria-hidden>✔</Text>
          ) : warning ? (
            <Text c="orange" aria-hidden>⚠</Text>
          ) : (
            <Loader size="xs" />
          )}
          <Text fw={600} data-testid="auth-status">
            {heading}
          </Text>
        </Group>
        <Text size="sm" data-testid="auth-hint">
          {body}
        </Text>
        {waiting && (
          <>
            <Text size="sm" c="dimmed">
              {t('unified.alternativeHint')}
            </Text>
            {p.opened && <Countdown expiresAt={a.expiresAt} />}
            <Text size="sm" c="dimmed">
              {t('unified.backgroundHint')}
            </Text>
          </>
        )}
        {p.copied && <Text c="teal" size="sm">{t('toast.copied')}</Text>}
        {p.error && <Text c="red" size="sm" role="alert">{p.error}</Text>}
        {p.pollError && !terminal && (
          <Alert color="yellow">{t('unified.pollError', { error: p.pollError })}</Alert>
        )}
        <Group justify="flex-end" gap="xs">
          {waiting && a.mode === 'seller' && (
            <Button variant="default" onClick={() => p.onAction('retry')} disabled={p.busy}>
              {t('unified.retryOpen')}
            </Button>
          )}
          {waiting && (
            <Button variant="default" onClick={() => p.onAction('copy')} disabled={p.busy}>
              {t('unified.copy')}
            </Button>
          )}
          {waiting && manual && (
            <Button variant="default" onClick={() => p.onAction('open')} disabled={p.busy}>
              {t('unified.open')}
            </Button>
          )}
          {terminal && a.status !== 'completed' && (
            <Button variant="default" onClick={p.onRestart} disabled={p.busy}>
              {t('unified.restart')}
            </Button>
          )}
          <Button onClick={p.onClose}>{t(terminal ? 'unified.returnList' : 'unified.background')}</Button>
        </Group>
      </Stack>
    </Modal>
  );
}
