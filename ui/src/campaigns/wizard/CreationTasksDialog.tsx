// The account's creation jobs: name, status and a view button that reopens the job in the wizard.
import { Alert, Badge, Button, Group, Loader, Modal, Table, Text } from '@mantine/core';
import { useQuery } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { errorText } from '../../foundation/notifications/toast';
import { creationApi } from './creationJobsApi';

export function CreationTasksDialog({
  accountId,
  opened,
  onClose,
  queryKey,
  withParams,
}: {
  accountId: string;
  opened: boolean;
  onClose: () => void;
  queryKey: unknown[];
  withParams: (params: Record<string, string>) => string;
}) {
  const { t, i18n } = useTranslation('creation');
  const navigate = useNavigate();
  const jobs = useQuery({
    queryKey,
    enabled: opened && !!accountId,
    queryFn: () => creationApi.list(accountId),
    refetchInterval: opened ? 3000 : false,
    retry: false,
  });
  return (
    <Modal opened={opened} onClose={onClose} title={t('tasks')} size="lg">
      {jobs.isLoading ? (
        <Loader size="sm" />
      ) : jobs.isError ? (
        <Alert color="red">{errorText(jobs.error)}</Alert>
      ) : (jobs.data ?? []).length === 0 ? (
        <Text>{t('empty')}</Text>
      ) : (
        <Table striped>
          <Table.Thead>
            <Table.Tr>
              <Table.Th>{t('name')}</Table.Th>
              <Table.Th>{t('status')}</Table.Th>
              <Table.Th>{t('updated')}</Table.Th>
              <Table.Th>{t('action')}</Table.Th>
            </Table.Tr>
          </Table.Thead>
          <Table.Tbody>
            {(jobs.data ?? []).map((job) => (
              <Table.Tr key={job.id} data-testid={`creation-task-${job.id}`}>
                <Table.Td>{job.input.name || '—'}</Table.Td>
                <Table.Td>
                  <Badge variant="light">{t(`statusValue.${job.status}`)}</Badge>
                </Table.Td>
                <Table.Td>{job.updatedAt ? new Date(job.updatedAt).toLocaleString(i18n.language) : '—'}</Table.Td>
                <Table.Td>
                  <Button
                    size="xs"
                    variant="light"
                    onClick={() => {
                      onClose();
                      void navigate(withParams({ creationType: job.input.campaignType, job: job.id }));
                    }}
                  >
                    {t('view')}
                  </Button>
                </Table.Td>
              </Table.Tr>
            ))}
          </Table.Tbody>
        </Table>
      )}
      <Group justify="flex-end" mt="md">
        <Button variant="default" onClick={onClose}>
          {t('close')}
        </Button>
      </Group>
    </Modal>
  );
}
