// Live executions of the account's rules, with read-only reconciliation and the embedded log of
// rule changes.
import { Button, Collapse, Group, Loader, Table, Text } from '@mantine/core';
import { useState } from 'react';
import type { ObjectValues, RuleExecution } from '../../foundation/api/catalogue';
import { automationApi } from '../../foundation/api/catalogue';
import { MISSING, formatDateTime, useTranslation } from '../../foundation/i18n';
import { errorText } from '../../foundation/notifications/toast';
import { OperationLogView } from '../../foundation/operationLog/OperationLogView';
import type { UseQueryResult } from '@tanstack/react-query';

export function valuesText(
  v: ObjectValues | null | undefined,
  currency: string,
  label: (group: string, key: string) => string,
): string {
  if (!v) return MISSING;
  const parts: string[] = [];
  if (v.state) parts.push(label('recovery.entityStates', v.state));
  if (typeof v.bid === 'number')
    parts.push(`${label('recovery', 'bid')}: ${v.bid.toFixed(2)} ${currency}`);
  return parts.join(' · ') || MISSING;
}

export function HistoryTab({
  executions,
  currency,
  canManage,
  onReconciled,
}: {
  executions: UseQueryResult<RuleExecution[]>;
  currency: string;
  canManage: boolean;
  onReconciled: () => void;
}) {
  const { t } = useTranslation('automation');
  const [status, setStatus] = useState('');
  const [busy, setBusy] = useState<string | null>(null);
  const [logOpen, setLogOpen] = useState(false);
  const label = (group: string, key: string) => t(`${group}.${key}`, { defaultValue: key });

  async function reconcile(e: RuleExecution) {
    setBusy(e.id);
    try {
      const done = await automationApi.reconcile(e.entityId, e.id);
      setStatus(
        done.afterData?.status === 'reconciled_match'
          ? t('recovery.matched')
          : t('recovery.different'),
      );
      onReconciled();
    } catch (err) {
      setStatus(errorText(err));
    } finally {
      setBusy(null);
    }
  }

  return (
    <div data-testid="history-tab">
      <Text size="sm">{t('recovery.note')}</Text>
      {status && (
        <Text size="sm" fw={600} role="status" data-testid="recovery-status">
          {status}
        </Text>
      )}
      {executions.isLoading ? (
        <Loader size="sm" />
      ) : executions.isError ? (
        <Group>
          <Text c="red">{t('recovery.error')}</Text>
          <Button variant="default" onClick={() => executions.refetch()}>
            {t('recovery.retry')}
          </Button>
        </Group>
      ) : (
        <Table aria-label={t('recovery.title')}>
          <Table.Thead>
            <Table.Tr>
              <Table.Th>{t('recovery.time')}</Table.Th>
              <Table.Th>{t('recovery.rule')}</Table.Th>
              <Table.Th>{t('recovery.object')}</Table.Th>
              <Table.Th>{t('recovery.target')}</Table.Th>
              <Table.Th>{t('recovery.status')}</Table.Th>
              <Table.Th>{t('recovery.observed')}</Table.Th>
              <Table.Th>{t('recovery.action')}</Table.Th>
            </Table.Tr>
          </Table.Thead>
          <Table.Tbody>
            {(executions.data ?? []).length === 0 && (
              <Table.Tr>
                <Table.Td colSpan={7}>{t('recovery.empty')}</Table.Td>
              </Table.Tr>
            )}
            {(executions.data ?? []).map((e) => {
              const s = e.afterData?.status;
              const open = s === 'pending' || s === 'unknown';
              return (
                <Table.Tr key={e.id} data-testid="execution-row" data-status={s}>
                  <Table.Td>
                    {formatDateTime(
                      e.performedAt,
                      Intl.DateTimeFormat().resolvedOptions().timeZone,
                    )}
                  </Table.Td>
                  <Table.Td>{e.ruleName || e.entityId}</Table.Td>
                  <Table.Td>{e.afterData?.objectName || e.afterData?.objectId || MISSING}</Table.Td>
                  <Table.Td>{valuesText(e.afterData?.patch, currency, label)}</Table.Td>
                  <Table.Td>
                    {s ? t(`recovery.states.${s}`, { defaultValue: s }) : MISSING}
                    {e.afterData?.reason && (
                      <Text size="xs" c="dimmed">
                        {t(`eval.blocked.${e.afterData.reason}`, {
                          defaultValue: e.afterData.reason,
                        })}
                      </Text>
                    )}
                  </Table.Td>
                  <Table.Td>{valuesText(e.afterData?.observed, currency, label)}</Table.Td>
                  <Table.Td>
                    {open && canManage && (
                      <Button
                        size="compact-xs"
                        onClick={() => reconcile(e)}
                        loading={busy === e.id}
                        data-testid="reconcile"
                      >
                        {t('recovery.reconcile')}
                      </Button>
                    )}
                  </Table.Td>
                </Table.Tr>
              );
            })}
          </Table.Tbody>
        </Table>
      )}
      <Button variant="subtle" onClick={() => setLogOpen((o) => !o)} mt="sm">
        {t('recovery.allLogs')}
      </Button>
      <Collapse expanded={logOpen}>
        {logOpen && <OperationLogView entityKind="automation_rule" />}
      </Collapse>
    </div>
  );
}
