// The operation log without heading and scope bar: source tabs, text filter, time zone, a table
// paged by 50 and the drawer listing every changed business field. Embedded by the rule history
// and (later) the campaign detail with an entity kind and id.
import {
  Button,
  Drawer,
  Group,
  Loader,
  Pagination,
  Select,
  Table,
  Tabs,
  Text,
  TextInput,
} from '@mantine/core';
import { useQuery } from '@tanstack/react-query';
import { useMemo, useState } from 'react';
import { auditLogApi, auditLogKeys, type AuditEntry } from '../api/catalogue';
import { MISSING, useTranslation } from '../i18n';
import { useAdsScope } from '../scope';
import {
  changedFields,
  changeText,
  entryTime,
  sourceOf,
  valueText,
  viewerZone,
  visibleEntries,
  type SourceTab,
} from './model';

const PAGE = 50;
const SOURCE_LABEL: Record<string, string> = {
  manual: 'manual',
  rule: 'rules',
  ai: 'ai_proposal_execution',
  unknown: 'source_not_recorded',
};

export interface OperationLogViewProps {
  entityKind?: string;
  entityId?: string;
  /** The account whose log is shown; the workspace's account when absent. */
  accountId?: string;
}

export function OperationLogView({
  entityKind,
  entityId,
  accountId: fixedAccount,
}: OperationLogViewProps) {
  const { t, i18n } = useTranslation('ui');
  const scope = useAdsScope();
  const accountId = fixedAccount ?? (scope.activeAccount ? String(scope.activeAccount.id) : '');
  const [tab, setTab] = useState<SourceTab>('all');
  const [filter, setFilter] = useState('');
  const [zoneKind, setZoneKind] = useState<'site' | 'viewer'>('site');
  const [page, setPage] = useState(1);
  const [open, setOpen] = useState<AuditEntry | null>(null);
  const log = useQuery({
    queryKey: scope.scopedQueryKey([
      auditLogKeys.all[0],
      accountId,
      entityId ?? null,
      entityKind ?? null,
    ]),
    queryFn: () => auditLogApi.list({ accountId, entityKind, entityId, limit: 200 }),
    enabled: scope.isScopeReady && accountId !== '',
  });
  const siteZone = scope.activeProfile?.timezone || scope.activeAccount?.timezone || 'UTC';
  const zone = zoneKind === 'site' ? siteZone : viewerZone();
  const shown = useMemo(() => visibleEntries(log.data ?? [], tab, filter), [log.data, tab, filter]);
  const pages = Math.max(1, Math.ceil(shown.length / PAGE));
  const rows = shown.slice((Math.min(page, pages) - 1) * PAGE, Math.min(page, pages) * PAGE);
  const sourceText = (e: AuditEntry) => {
    const s = sourceOf(e);
    return SOURCE_LABEL[s] ? t(SOURCE_LABEL[s]) : s;
  };

  return (
    <div className="operation-log" data-testid="operation-log">
      <Tabs
        value={tab}
        onChange={(v) => {
          setTab((v as SourceTab) ?? 'all');
          setPage(1);
        }}
        aria-label={t('action_source')}
      >
        <Tabs.List>
          <Tabs.Tab value="all">{t('all')}</Tabs.Tab>
          <Tabs.Tab value="manual">{t('manual')}</Tabs.Tab>
          <Tabs.Tab value="rule">{t('rules')}</Tabs.Tab>
          <Tabs.Tab value="ai">{t('ai_proposal_execution')}</Tabs.Tab>
        </Tabs.List>
      </Tabs>
      <Group mt="sm" align="end">
        <TextInput
          label={t('filter_logs')}
          placeholder={t('object_type_or_action')}
          value={filter}
          onChange={(e) => {
            setFilter(e.currentTarget.value);
            setPage(1);
          }}
        />
        <Select
          label={t('log_time_zone')}
          value={zoneKind}
          onChange={(v) => setZoneKind((v as 'site' | 'viewer') ?? 'site')}
          data={[
            { value: 'site', label: t('marketplace_time') },
            { value: 'viewer', label: t('viewer_time') },
          ]}
        />
        <Text size="sm" data-testid="log-zone">
          {zone}
        </Text>
        <Button variant="default" onClick={() => log.refetch()}>
          {t('refresh')}
        </Button>
      </Group>
      {log.isLoading ? (
        <Loader size="sm" />
      ) : log.isError ? (
        <Group>
          <Text c="red">{t('could_not_load_logs')}</Text>
          <Button variant="default" onClick={() => log.refetch()}>
            {t('retry')}
          </Button>
        </Group>
      ) : (
        <Table aria-label={t('activity_log')}>
          <Table.Thead>
            <Table.Tr>
              <Table.Th>{t('time')}</Table.Th>
              <Table.Th>{t('object')}</Table.Th>
              <Table.Th>{t('source')}</Table.Th>
              <Table.Th>{t('before_after')}</Table.Th>
              <Table.Th>{t('result')}</Table.Th>
              <Table.Th>{t('related')}</Table.Th>
            </Table.Tr>
          </Table.Thead>
          <Table.Tbody>
            {rows.length === 0 && (
              <Table.Tr>
                <Table.Td colSpan={6}>{t('no_logs_match_these_filters')}</Table.Td>
              </Table.Tr>
            )}
            {rows.map((e) => {
              const changes = changedFields(e);
              return (
                <Table.Tr key={e.id} data-testid="log-row">
                  <Table.Td>{entryTime(e.performedAt, zone, i18n.language)}</Table.Td>
                  <Table.Td>
                    <div>{e.entityKind}</div>
                    <Button variant="subtle" size="compact-xs" onClick={() => setOpen(e)}>
                      {e.entityId}
                    </Button>
                  </Table.Td>
                  <Table.Td>{sourceText(e)}</Table.Td>
                  <Table.Td>
                    {changes.length
                      ? changes.slice(0, 2).map((c) => <div key={c.field}>{changeText(c)}</div>)
                      : MISSING}
                  </Table.Td>
                  <Table.Td>{`${e.result || t('recorded')} · ${e.action ?? ''}`}</Table.Td>
                  <Table.Td>
                    <Button variant="default" size="compact-xs" onClick={() => setOpen(e)}>
                      {t('details')}
                    </Button>
                  </Table.Td>
                </Table.Tr>
              );
            })}
          </Table.Tbody>
        </Table>
      )}
      {pages > 1 && (
        <Pagination total={pages} value={Math.min(page, pages)} onChange={setPage} mt="sm" />
      )}
      <Text size="xs" mt="sm">
        {t('latest_200_records_missing_sources_approvers_and_platform_results_are_not_inferred')}
      </Text>
      <Drawer
        opened={open !== null}
        onClose={() => setOpen(null)}
        title={t('action_details')}
        position="right"
      >
        {open && (
          <div data-testid="log-drawer">
            <Text fw={600}>
              {open.entityKind} · {open.entityId}
            </Text>
            <Text size="sm">
              {entryTime(open.performedAt, zone, i18n.language)} · {zone}
            </Text>
            <Text size="sm">
              {t('performed_by')}
              {open.performedBy || t('not_recorded')}
              {t('action')}
              {open.action}
            </Text>
            <Table aria-label={t('changes')} mt="sm">
              <Table.Thead>
                <Table.Tr>
                  <Table.Th>{t('field')}</Table.Th>
                  <Table.Th>{t('before')}</Table.Th>
                  <Table.Th>{t('after')}</Table.Th>
                </Table.Tr>
              </Table.Thead>
              <Table.Tbody>
                {changedFields(open).length === 0 && (
                  <Table.Tr>
                    <Table.Td colSpan={3}>{t('no_business_field_changes_to_display')}</Table.Td>
                  </Table.Tr>
                )}
                {changedFields(open).map((c) => (
                  <Table.Tr key={c.field}>
                    <Table.Td>{c.field}</Table.Td>
                    <Table.Td>{valueText(c.before)}</Table.Td>
                    <Table.Td>{valueText(c.after)}</Table.Td>
                  </Table.Tr>
                ))}
              </Table.Tbody>
            </Table>
          </div>
        )}
      </Drawer>
    </div>
  );
}
