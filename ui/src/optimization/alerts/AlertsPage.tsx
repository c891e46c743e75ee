// "/alerts": the alert rules of the scope's account and their trigger history (the alert inbox in
// history mode). Rules are evaluated hourly by the server; they never change ads.
import { Badge, Button, Loader, Table, Tabs, Text } from '@mantine/core';
import { useQuery } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { alertQueries, type AlertRule } from '../../foundation/api/catalogue';
import { useAccess } from '../../foundation/access';
import { PageFrame, PageHeading, Panel, LoadError } from '../../foundation/page';
import { ScopeBar, useAdsScope } from '../../foundation/scope';
import { ALERT_MANAGE, AlertInbox } from './AlertInbox';
import { metricLabel, OPERATOR_LABELS } from './model';
import { RuleDialog } from './RuleDialog';
import '@mantine/core/styles/Alert.css';
import '@mantine/core/styles/Badge.css';
import '@mantine/core/styles/Button.css';
import '@mantine/core/styles/Checkbox.css';
import '@mantine/core/styles/CloseButton.css';
import '@mantine/core/styles/Combobox.css';
import '@mantine/core/styles/Group.css';
import '@mantine/core/styles/Input.css';
import '@mantine/core/styles/Loader.css';
import '@mantine/core/styles/Modal.css';
import '@mantine/core/styles/ModalBase.css';
import '@mantine/core/styles/Overlay.css';
import '@mantine/core/styles/Popover.css';
import '@mantine/core/styles/Stack.css';
import '@mantine/core/styles/Table.css';
import '@mantine/core/styles/Tabs.css';
import '@mantine/core/styles/Text.css';

type Dialog = { rule: AlertRule | null } | null;

function RuleTable({
  accountId,
  canManage,
  onEdit,
}: {
  accountId: string;
  canManage: boolean;
  onEdit: (r: AlertRule) => void;
}) {
  const { t } = useTranslation('ui');
  const scope = useAdsScope();
  const rules = useQuery(alertQueries.configs([scope.scopeKey], accountId));
  if (rules.isLoading) return <Loader size="sm" />;
  if (rules.isError)
    return (
      <LoadError
        message={t('could_not_load_alert_configuration')}
        onRetry={() => rules.refetch()}
      />
    );
  const list = rules.data ?? [];
  return (
    <Table aria-label={t('alert_configuration')} striped>
      <Table.Thead>
        <Table.Tr>
          <Table.Th>{t('rules')}</Table.Th>
          <Table.Th>{t('conditions')}</Table.Th>
          <Table.Th>{t('lookback_window')}</Table.Th>
          <Table.Th>{t('notifications')}</Table.Th>
          <Table.Th>{t('status')}</Table.Th>
          <Table.Th>{t('actions')}</Table.Th>
        </Table.Tr>
      </Table.Thead>
      <Table.Tbody>
        {list.length === 0 && (
          <Table.Tr>
            <Table.Td colSpan={6}>{t('no_alert_configuration_for_this_account')}</Table.Td>
          </Table.Tr>
        )}
        {list.map((r) => (
          <Table.Tr key={r.id}>
            <Table.Td>{r.ruleName}</Table.Td>
            <Table.Td>
              {metricLabel(r.metric, t)}{' '}
              {OPERATOR_LABELS[r.operator] ? t(OPERATOR_LABELS[r.operator]) : r.operator}{' '}
              {r.threshold}
            </Table.Td>
            <Table.Td>
              {r.windowHours / 24}
              {t('days')}
            </Table.Td>
            <Table.Td>{r.channel === 'in_app' ? t('in_app_notification') : r.channel}</Table.Td>
            <Table.Td>
              <Badge color={r.enabled ? 'green' : 'gray'} variant="light">
                {t(r.enabled ? 'enable' : 'disabled')}
              </Badge>
            </Table.Td>
            <Table.Td>
              <Button
                size="compact-xs"
                variant="subtle"
                disabled={!canManage}
                onClick={() => onEdit(r)}
              >
                {t('edit')}
              </Button>
            </Table.Td>
          </Table.Tr>
        ))}
      </Table.Tbody>
    </Table>
  );
}

export default function AlertsPage() {
  const { t } = useTranslation('ui');
  const scope = useAdsScope();
  const access = useAccess();
  const canManage = access.hasAny(ALERT_MANAGE);
  const accountId = scope.isScopeReady ? scope.scope.adAccountId : null;
  const [view, setView] = useState<'config' | 'history'>('config');
  const [dialog, setDialog] = useState<Dialog>(null);

  // A new account closes the rule dialog.
  useEffect(() => setDialog(null), [scope.scope.adAccountId]);

  return (
    <PageFrame code="C04">
      <PageHeading
        title={t('alert_rules')}
        actions={
          <Button disabled={!accountId || !canManage} onClick={() => setDialog({ rule: null })}>
            {t('new_alert')}
          </Button>
        }
      />
      <ScopeBar showReportingFilters={false} />
      <Tabs
        value={view}
        onChange={(v) => setView(v === 'history' ? 'history' : 'config')}
        aria-label={t('alert_views')}
      >
        <Tabs.List>
          <Tabs.Tab value="config">{t('alert_configuration')}</Tabs.Tab>
          <Tabs.Tab value="history">{t('trigger_history')}</Tabs.Tab>
        </Tabs.List>
      </Tabs>
      <Panel>
        {view === 'history' ? (
          <AlertInbox mode="history" />
        ) : !accountId ? (
          <Text>{t('select_an_ad_account_and_marketplace')}</Text>
        ) : (
          <RuleTable
            accountId={accountId}
            canManage={canManage}
            onEdit={(rule) => setDialog({ rule })}
          />
        )}
      </Panel>
      {dialog && accountId && (
        <RuleDialog rule={dialog.rule} accountId={accountId} onClose={() => setDialog(null)} />
      )}
    </PageFrame>
  );
}
