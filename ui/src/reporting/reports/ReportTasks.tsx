// The task view: the server's report tasks of this type, polled every 5 seconds while shown, with
// retry for failed ones.
import { useState } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { Badge, Button, Group, Table, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { invalidateAfter } from '../../foundation/api/endpoint';
import { reportEndpoints, reportKeys, reportsApi } from '../../foundation/api/catalogue/reports';
import { DataNote, TableSurface } from '../../foundation/page';
import { useAdsScope } from '../../foundation/scope';
import { kindLabel, taskChip, tasksOfType, type AdType } from './reportModel';
import '@mantine/core/styles/Badge.css';
import '@mantine/core/styles/Table.css';

const POLL_MS = 5000;

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function ReportTasks({
  adType,
  accountId,
  canRead,
  onStatus,
}: {
  adType: AdType;
  accountId: string;
  canRead: boolean;
  onStatus: (message: string) => void;
}) {
  const { t, i18n } = useTranslation('reports');
  const { scopedQueryKey } = useAdsScope();
  const client = useQueryClient();
  const [retrying, setRetrying] = useState<string | null>(null);
  const tasks = useQuery({
    queryKey: scopedQueryKey(reportKeys.tasks),
    queryFn: ({ signal }) => reportsApi.tasks(accountId, signal),
    enabled: canRead,
    refetchInterval: POLL_MS,
  });
  const shown = tasksOfType(tasks.data ?? [], adType);

  const retry = async (id: string) => {
    setRetrying(id);
    try {
      await reportsApi.retry(id, accountId);
    } catch (e) {
      onStatus(messageOf(e));
    } finally {
      setRetrying(null);
      await invalidateAfter(client, reportEndpoints.retry);
    }
  };

  return (
    <section data-testid="report-tasks">
      <Group>
        <Button variant="default" disabled={!canRead} onClick={() => void tasks.refetch()}>
          {t('workbench.refreshTasks')}
        </Button>
        <DataNote>{t('workbench.historyNote')}</DataNote>
      </Group>
      {tasks.isError ? (
        <Group>
          <Text c="red" role="alert">
            {t('workbench.taskError')}
          </Text>
          <Button variant="default" onClick={() => void tasks.refetch()}>
            {t('workbench.retry')}
          </Button>
        </Group>
      ) : (
        <TableSurface>
          <Table aria-label={t('workbench.tasks')} data-testid="report-task-table">
            <Table.Thead>
              <Table.Tr>
                <Table.Th>{t('workbench.taskDimension')}</Table.Th>
                <Table.Th>{t('workbench.range')}</Table.Th>
                <Table.Th>{t('workbench.stage')}</Table.Th>
                <Table.Th>{t('workbench.updated')}</Table.Th>
                <Table.Th>{t('workbench.action')}</Table.Th>
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {shown.length === 0 && !tasks.isPending ? (
                <Table.Tr>
                  <Table.Td colSpan={5}>{t('workbench.emptyTasks')}</Table.Td>
                </Table.Tr>
              ) : (
                shown.map((task) => {
                  const chip = taskChip(task, t);
                  return (
                    <Table.Tr key={task.id} data-testid={`report-task-${task.id}`}>
                      <Table.Td>
                        <Text fw={700}>{kindLabel(task.reportKind, t)}</Text>
                        <Text size="xs">{task.id}</Text>
                      </Table.Td>
                      <Table.Td>
                        {task.from} – {task.to}
                      </Table.Td>
                      <Table.Td>
                        <Badge color={chip.color} variant="light" data-testid="report-task-chip">
                          {chip.label}
                        </Badge>
                        {task.queueUnavailable && (
                          <Text size="xs">{t('workbench.queueUnavailable')}</Text>
                        )}
                        {task.error && (
                          <Text size="xs" c="red">
                            {task.error}
                          </Text>
                        )}
                      </Table.Td>
                      <Table.Td>
                        {new Date(task.updatedAt).toLocaleString(i18n.language || undefined)}
                      </Table.Td>
                      <Table.Td>
                        {task.status === 'failed' ? (
                          <Button
                            size="xs"
                            variant="light"
                            disabled={!canRead}
                            loading={retrying === task.id}
                            onClick={() => void retry(task.id)}
                          >
                            {t('workbench.retryTask')}
                          </Button>
                        ) : (
                          '—'
                        )}
                      </Table.Td>
                    </Table.Tr>
                  );
                })
              )}
            </Table.Tbody>
          </Table>
        </TableSurface>
      )}
    </section>
  );
}
