// The page's dialogs: execution mode (confirmed each time), preview result, delete, backtest.
import {
  Button,
  Checkbox,
  Group,
  Modal,
  SegmentedControl,
  Stack,
  Table,
  Text,
} from '@mantine/core';
import { useState } from 'react';
import type { AutomationRule, Backtest, Evaluation } from '../../foundation/api/catalogue';
import { automationApi } from '../../foundation/api/catalogue';
import { MISSING, useTranslation } from '../../foundation/i18n';
import { errorText, toast } from '../../foundation/notifications/toast';
import { BacktestView } from './BacktestView';

const bid = (v: number | null | undefined) =>
  v === null || v === undefined ? MISSING : v.toFixed(2);

export interface ModeTarget {
  rule: AutomationRule;
  mode: 'live' | 'dry_run';
  isEnabled: boolean;
}

export function ModeDialog({
  target,
  onPreview,
  onClose,
  onDone,
}: {
  target: ModeTarget;
  onPreview: () => void;
  onClose: () => void;
  onDone: () => void;
}) {
  const { t } = useTranslation('automation');
  const [ticked, setTicked] = useState(false); // unticked every time the dialog opens
  const [saving, setSaving] = useState(false);
  const p = target.rule.action.params?.protection ?? {};
  async function confirm() {
    setSaving(true);
    try {
      await automationApi.update(target.rule.id, {
        mode: target.mode,
        isEnabled: target.isEnabled,
        confirmed: true,
        expectedVersion: target.rule.updatedAt,
      });
      onDone();
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setSaving(false);
    }
  }
  return (
    <Modal
      opened
      onClose={() => !saving && onClose()}
      closeOnClickOutside={!saving}
      closeOnEscape={!saving}
      withCloseButton={!saving}
      title={t('guards.executionMode')}
    >
      <Stack gap="sm" data-testid="mode-dialog">
        <Text fw={600}>
          {target.rule.ruleName} ·{' '}
          {target.mode === 'live' ? t('guards.live') : t('guards.simulation')}
        </Text>
        <Text size="sm">{t('guards.liveNotice')}</Text>
        <Text size="sm">
          {t('guards.maxChanges')}: {p.maxChanges ?? MISSING} · {t('guards.cooldownHours')}:{' '}
          {p.cooldownHours ?? MISSING}
        </Text>
        <Button variant="default" onClick={onPreview} disabled={saving}>
          {t('guards.preview')}
        </Button>
        <Checkbox
          checked={ticked}
          onChange={(e) => setTicked(e.currentTarget.checked)}
          label={t('guards.confirmExecution')}
          disabled={saving}
          data-testid="mode-confirm-box"
        />
        <Group justify="flex-end">
          <Button onClick={confirm} disabled={!ticked} loading={saving} data-testid="mode-confirm">
            {t('guards.confirmExecution')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

export function PreviewDialog({ result, onClose }: { result: Evaluation; onClose: () => void }) {
  const { t } = useTranslation('automation');
  const { t: ui } = useTranslation('ui');
  return (
    <Modal opened onClose={onClose} title={t('eval.resultTitle')} size="lg">
      <Stack gap="sm" data-testid="preview-dialog">
        <Group>
          <Text>
            {ui('matches')}: {result.affectedCount}
          </Text>
          <Text>
            {ui('total_checked')}: {result.totalChecked}
          </Text>
          <Text>
            {ui('pending_actions')}: {result.action}
          </Text>
        </Group>
        {result.hits.length === 0 ? (
          <Text>{t('eval.noMatches')}</Text>
        ) : (
          <Table>
            <Table.Thead>
              <Table.Tr>
                <Table.Th>{t('eval.object')}</Table.Th>
                <Table.Th>{t('eval.before')}</Table.Th>
                <Table.Th>{t('eval.after')}</Table.Th>
                <Table.Th>{t('eval.status')}</Table.Th>
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {result.hits.map((h) => (
                <Table.Tr key={h.entityId}>
                  <Table.Td>{h.name || h.entityId}</Table.Td>
                  <Table.Td>{bid(h.before)}</Table.Td>
                  <Table.Td>{result.action === 'pause' ? t('eval.pause') : bid(h.after)}</Table.Td>
                  <Table.Td>
                    {h.blockedReason
                      ? t(`eval.blocked.${h.blockedReason}`, { defaultValue: h.blockedReason })
                      : h.limited
                        ? t('eval.limited')
                        : t('eval.eligible')}
                  </Table.Td>
                </Table.Tr>
              ))}
            </Table.Tbody>
          </Table>
        )}
        <Text size="xs">{t('eval.dryRunHint')}</Text>
        <Group justify="flex-end">
          <Button onClick={onClose}>{ui('close')}</Button>
        </Group>
      </Stack>
    </Modal>
  );
}

export function DeleteDialog({
  rule,
  onClose,
  onDone,
}: {
  rule: AutomationRule;
  onClose: () => void;
  onDone: () => void;
}) {
  const { t: ui } = useTranslation('ui');
  const [busy, setBusy] = useState(false);
  async function remove() {
    setBusy(true);
    try {
      await automationApi.remove(rule.id);
      onDone();
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setBusy(false);
    }
  }
  return (
    <Modal opened onClose={() => !busy && onClose()} title={ui('delete_automation_rule')}>
      <Stack>
        <Text>
          {ui('future_evaluations_will_stop_existing_records_will_be_retained_delete_this_rule')}
        </Text>
        <Group justify="flex-end">
          <Button variant="default" onClick={onClose} disabled={busy}>
            {ui('cancel')}
          </Button>
          <Button color="red" onClick={remove} loading={busy}>
            {ui('confirm_deletion')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

export function BacktestDialog({ rule, onClose }: { rule: AutomationRule; onClose: () => void }) {
  const { t } = useTranslation('automation');
  const { t: ui } = useTranslation('ui');
  const [days, setDays] = useState('7');
  const [result, setResult] = useState<Backtest | null>(null);
  const [busy, setBusy] = useState(false);
  async function run(n: string) {
    setDays(n);
    setBusy(true);
    try {
      setResult(await automationApi.backtest(rule.id, Number(n)));
    } catch (e) {
      toast.error(t('toast.failed', { msg: errorText(e) }));
    } finally {
      setBusy(false);
    }
  }
  return (
    <Modal opened onClose={onClose} title={`${t('backtest.title')} · ${rule.ruleName}`} size="xl">
      <Stack>
        <Group>
          <SegmentedControl
            value={days}
            onChange={run}
            data={['7', '14', '30'].map((d) => ({
              value: d,
              label: t('backtest.days', { count: Number(d) }),
            }))}
          />
          <Button onClick={() => run(days)} loading={busy} data-testid="backtest-run">
            {t('backtest.run')}
          </Button>
        </Group>
        <Text size="xs">{t('backtest.note')}</Text>
        {result && <BacktestView result={result} />}
        <Group justify="flex-end">
          <Button onClick={onClose}>{ui('close')}</Button>
        </Group>
      </Stack>
    </Modal>
  );
}
