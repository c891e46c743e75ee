// The alert inbox of the scope's account: tasks (pending by default) on the warnings page, the
// full trigger history on the alert rules page. A task is resolved, ignored or reopened with a
// recorded reason in its issue drawer; that changes no ads and no rules.
import {
  Alert,
  Badge,
  Button,
  Drawer,
  Group,
  Loader,
  Select,
  Stack,
  Table,
  Tabs,
  Text,
  Textarea,
  TextInput,
} from '@mantine/core';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { serverMessage } from '../../foundation/api';
import {
  alertApi,
  alertKeys,
  alertQueries,
  type AlertTask,
  type TaskResolution,
} from '../../foundation/api/catalogue';
import { useAccess } from '../../foundation/access';
import { useAdsScope } from '../../foundation/scope';
import {
  canConfirmResolution,
  defaultTab,
  evidenceTime,
  filterTasks,
  overviewLink,
  severityColor,
  statusLabel,
  statusTabs,
  type InboxMode,
  type StatusTab,
} from './model';
import '@mantine/core/styles/Drawer.css';
import { LoadError } from '../../foundation/page';

export const ALERT_MANAGE = 'ads:alert:manage';

function IssueDrawer({ task, onClose }: { task: AlertTask; onClose: () => void }) {
  const { t } = useTranslation('ui');
  const scope = useAdsScope();
  const access = useAccess();
  const navigate = useNavigate();
  const client = useQueryClient();
  const canManage = access.hasAny(ALERT_MANAGE);
  const [choice, setChoice] = useState<TaskResolution>('resolved');
  const [note, setNote] = useState('');
  const save = useMutation({
    mutationFn: () => alertApi.resolve(task.id, choice, note),
    onSuccess: async () => {
      onClose();
      await client.invalidateQueries({ queryKey: alertKeys.inbox });
    },
  });
  const value = (n: number | null | undefined) => (n === null || n === undefined ? '—' : String(n));
  return (
    <Drawer
      opened
      position="right"
      title={t('issue_details')}
      onClose={() => !save.isPending && onClose()}
      closeOnClickOutside={!save.isPending}
      closeOnEscape={!save.isPending}
    >
      <Stack gap="sm">
        <Text>{task.message}</Text>
        <Text size="sm">
          {t('object')}: {task.entityKind} · {task.entityId}
        </Text>
        <Text size="sm">
          {t('metric_threshold')}: {task.metric ?? '—'}：{value(task.metricValue)} /{' '}
          {value(task.threshold)}
        </Text>
        <Text size="sm">
          {t('rules')}: {task.ruleId ?? t('no_linked_rule')}
        </Text>
        {task.entityKind === 'account' && (
          <Button
            variant="light"
            onClick={() =>
              navigate(
                overviewLink(
                  scope.scope.adAccountId ?? task.entityId,
                  scope.scope.from,
                  scope.scope.to,
                  scope.scope.attributionWindow,
                ),
              )
            }
          >
            {t('view_account_overview')}
          </Button>
        )}
        <Select
          label={t('resolution')}
          data={[
            { value: 'resolved', label: t('resolved') },
            { value: 'ignored', label: t('ignored') },
            { value: 'open', label: t('reopen') },
          ]}
          value={choice}
          onChange={(v) => setChoice((v ?? 'resolved') as TaskResolution)}
          disabled={!canManage}
          allowDeselect={false}
        />
        <Textarea
          label={t('resolution_notes')}
          description={t(
            'describe_the_resolution_or_reason_for_ignoring_this_will_be_recorded_in_the_activity_',
          )}
          maxLength={1000}
          autosize
          minRows={3}
          value={note}
          onChange={(e) => setNote(e.currentTarget.value)}
          disabled={!canManage}
        />
        {save.isError && (
          <Alert color="red">{serverMessage(save.error) ?? (save.error as Error).message}</Alert>
        )}
        <Button
          disabled={!canConfirmResolution(canManage, choice, note)}
          loading={save.isPending}
          onClick={() => save.mutate()}
        >
          {t('confirm_resolution')}
        </Button>
      </Stack>
    </Drawer>
  );
}

export function AlertInbox({ mode }: { mode: InboxMode }) {
  const { t, i18n } = useTranslation('ui');
  const scope = useAdsScope();
  const accountId = scope.isScopeReady ? scope.scope.adAccountId : null;
  const [tab, setTab] = useState<StatusTab>(defaultTab(mode));
  const [search, setSearch] = useState('');
  const [open, setOpen] = useState<AlertTask | null>(null);
  const inbox = useQuery(alertQueries.inbox([scope.scopeKey], accountId));
  const zone = scope.scope.timezone || 'UTC';

  // A new account closes the drawer (its note goes with it).
  useEffect(() => setOpen(null), [scope.scope.adAccountId]);

  const rows = filterTasks(inbox.data ?? [], tab, search);
  const body = () => {
    if (!accountId) return <Text>{t('select_an_account_to_view_tasks')}</Text>;
    if (inbox.isLoading) return <Loader size="sm" />;
    if (inbox.isError)
      return <LoadError message={t('could_not_load_tasks')} onRetry={() => inbox.refetch()} />;
    return (
      <Table aria-label={t('tasks_and_reminders')} striped>
        <Table.Thead>
          <Table.Tr>
            <Table.Th>{t('priority')}</Table.Th>
            <Table.Th>{t('issue')}</Table.Th>
            <Table.Th>{t('object')}</Table.Th>
            <Table.Th>{t('evidence_time')}</Table.Th>
            <Table.Th>{t('resolution_status')}</Table.Th>
            <Table.Th>{t('actions')}</Table.Th>
          </Table.Tr>
        </Table.Thead>
        <Table.Tbody>
          {rows.length === 0 && (
            <Table.Tr>
              <Table.Td colSpan={6}>{t('no_tasks_with_this_status_in_the_current_scope')}</Table.Td>
            </Table.Tr>
          )}
          {rows.map((task) => {
            const label = statusLabel(task.status);
            return (
              <Table.Tr key={task.id} data-task-id={task.id}>
                <Table.Td>
                  <Badge color={severityColor(task.severity)} variant="light">
                    {task.severity}
                  </Badge>
                </Table.Td>
                <Table.Td>{task.message}</Table.Td>
                <Table.Td>
                  {task.entityKind} · {task.entityId}
                </Table.Td>
                <Table.Td>{evidenceTime(task.createdAt, zone, i18n.language)}</Table.Td>
                <Table.Td>{label ? t(label) : task.status}</Table.Td>
                <Table.Td>
                  <Button size="compact-xs" variant="subtle" onClick={() => setOpen(task)}>
                    {t('view_issue')}
                  </Button>
                </Table.Td>
              </Table.Tr>
            );
          })}
        </Table.Tbody>
      </Table>
    );
  };

  return (
    <Stack gap="sm">
      <Tabs
        value={tab}
        onChange={(v) => setTab((v ?? defaultTab(mode)) as StatusTab)}
        aria-label={t('task_status')}
      >
        <Tabs.List>
          {statusTabs(mode).map((s) => (
            <Tabs.Tab key={s} value={s}>
              {t(s)}
            </Tabs.Tab>
          ))}
        </Tabs.List>
      </Tabs>
      <Group>
        <TextInput
          aria-label={t('search_tasks')}
          placeholder={t('issue_or_object')}
          value={search}
          onChange={(e) => setSearch(e.currentTarget.value)}
          w={280}
        />
        <Button
          variant="default"
          disabled={!accountId}
          loading={inbox.isFetching}
          onClick={() => inbox.refetch()}
        >
          {t('refresh')}
        </Button>
      </Group>
      {body()}
      <Text size="xs" c="dimmed">
        {t('evidence_time_97')} {zone}
        {t('resolving_tasks_does_not_pause_ads_or_disable_alert_rules_latest_500_records')}
      </Text>
      {open && <IssueDrawer key={open.id} task={open} onClose={() => setOpen(null)} />}
    </Stack>
  );
}
