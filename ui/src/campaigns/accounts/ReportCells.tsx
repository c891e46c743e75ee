// The two report columns of an account row, read from the account's newest report tasks.
import { Table, Text, Tooltip } from '@mantine/core';
import { useQuery } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import type { AdAccount } from '../../foundation/api/catalogue/accounts';
import { storeKeys, storesApi } from '../../foundation/api/catalogue/stores';
import { formatDateTime } from '../../foundation/i18n/format';
import { reportCells } from './reportState';

export function ReportCells({ account, canRead }: { account: AdAccount | null; canRead: boolean }) {
  const { t, i18n } = useTranslation('authz');
  const id = account ? String(account.id) : '';
  const tasks = useQuery({
    queryKey: storeKeys.reportStatus(id),
    queryFn: () => storesApi.reportTasks(id),
    enabled: canRead && !!account,
    staleTime: 60_000,
    retry: false,
  });
  const cell = (content: React.ReactNode, testId: string) => (
    <Table.Td data-testid={testId}>
      <Tooltip label={t('reportState.boundary')} multiline w={320}>
        <span>{content}</span>
      </Tooltip>
    </Table.Td>
  );
  let status: React.ReactNode;
  let time: React.ReactNode;
  if (!canRead) status = time = t('reportState.noPermission');
  else if (!account) status = time = '—';
  else if (tasks.isLoading) status = time = '…';
  else if (tasks.isError || !Array.isArray(tasks.data)) status = time = t('reportState.unavailable');
  else {
    const c = reportCells(tasks.data);
    status = (
      <>
        <Text span size="sm" c={c.status === 'failed' ? 'red' : undefined}>
          {t(`reportState.${c.status}`)}
        </Text>
        {c.queueUnavailable && (
          <Text span size="xs" c="dimmed">
            {' '}
            {t('reportState.queueUnavailable')}
          </Text>
        )}
      </>
    );
    time = formatDateTime(c.importedAt, account.timezone, i18n.language);
  }
  return (
    <>
      {cell(status, 'report-status')}
      {cell(time, 'report-time')}
    </>
  );
}
