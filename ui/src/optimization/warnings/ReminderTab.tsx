// Reminder rules: searched and paged by the server, 20 a page; created from a dialog that sends
// every value as text; deleted by id.
import {
  ActionIcon,
  Badge,
  Button,
  Group,
  Loader,
  Modal,
  Select,
  Stack,
  Table,
  Text,
  TextInput,
  Tooltip,
} from '@mantine/core';
import { IconTrash } from '@tabler/icons-react';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  warningApi,
  warningKeys,
  type ReminderForm,
  type ReminderRule,
} from '../../foundation/api/catalogue';
import { errorText, toast } from '../../foundation/notifications/toast';
import {
  listRows,
  listTotal,
  pageCount,
  reminderBody,
  reminderError,
  REMINDER_DEFAULTS,
} from './model';

const DAYS = ['1', '3', '7', '14', '30'];
const QUOTAS = ['click', 'cost', 'acos', 'cr', 'ctr', 'impressions'];

function NewReminder({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation('ui');
  const client = useQueryClient();
  const [form, setForm] = useState<ReminderForm>({ ...REMINDER_DEFAULTS });
  const set = (key: string) => (value: string | null) =>
    setForm((f) => ({ ...f, [key]: value ?? '' }));
  const create = useMutation({
    mutationFn: () => warningApi.createReminder(reminderBody(form)),
    onSuccess: async () => {
      toast.success(t('reminder_rule_created'));
      await client.invalidateQueries({ queryKey: warningKeys.remindList });
      onClose();
    },
    onError: (e) => toast.error(errorText(e, t('creation_failed'))),
  });
  const submit = () => {
    const error = reminderError(form);
    if (error) toast.error(t(error));
    else create.mutate();
  };
  const text = (key: string, label: string) => (
    <TextInput label={label} value={form[key]} onChange={(e) => set(key)(e.currentTarget.value)} />
  );
  return (
    <Modal opened title={t('new_reminder_rule')} onClose={() => !create.isPending && onClose()}>
      <Stack gap="xs">
        {text('profileid', 'Profile ID *')}
        {text('campaingsid', 'Campaign ID *')}
        {text('adgroupid', t('ad_group_id_optional_all_for_all'))}
        {text('productadsid', t('product_ad_id_optional'))}
        {text('keywordsid', t('keyword_id_optional'))}
        {text('targetid', t('product_target_id_optional'))}
        <Select
          label={t('period_days')}
          data={DAYS.map((d) => ({ value: d, label: `${d}${t('days')}` }))}
          value={form.days}
          onChange={set('days')}
          allowDeselect={false}
        />
        <Select
          label={t('comparison_metric')}
          data={QUOTAS.map((q) => ({ value: q, label: q.toUpperCase() }))}
          value={form.quota}
          onChange={set('quota')}
          allowDeselect={false}
        />
        <Select
          label={t('conditions')}
          data={[
            { value: 'lg', label: t('above') },
            { value: 'lt', label: t('below') },
          ]}
          value={form.fcondition}
          onChange={set('fcondition')}
          allowDeselect={false}
        />
        <Select
          label={t('comparison_basis')}
          data={[
            { value: 'last0', label: t('absolute_value') },
            { value: 'last1', label: t('compare_with_yesterday') },
            { value: 'last7', label: t('compare_with_7_days_ago') },
          ]}
          value={form.subtrahend}
          onChange={set('subtrahend')}
          allowDeselect={false}
        />
        {text('amount', t('threshold_522'))}
        <Group justify="flex-end">
          <Button variant="default" onClick={onClose} disabled={create.isPending}>
            {t('cancel')}
          </Button>
          <Button onClick={submit} loading={create.isPending}>
            {t('create')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

export function ReminderTab() {
  const { t, i18n } = useTranslation('ui');
  const client = useQueryClient();
  const [search, setSearch] = useState('');
  const [page, setPage] = useState(1);
  const [creating, setCreating] = useState(false);
  const list = useQuery({
    queryKey: [...warningKeys.remindList, search, page],
    queryFn: () => warningApi.remindList(page, search),
  });
  const users = useQuery({ queryKey: ['warnings-remind-users'], queryFn: warningApi.remindUsers });
  const remove = useMutation({
    mutationFn: (id: string | number) => warningApi.deleteReminder(id),
    onSuccess: async () => {
      toast.success(t('deleted'));
      await client.invalidateQueries({ queryKey: warningKeys.remindList });
    },
    onError: (e) => toast.error(errorText(e, t('delete_failed'))),
  });
  const rows = list.isError ? [] : listRows<ReminderRule>(list.data);
  const total = list.isError ? 0 : listTotal(list.data);
  const pages = pageCount(total);
  return (
    <Stack gap="sm">
      <Group>
        <TextInput
          aria-label={t('search_keyword_sku_asin')}
          placeholder={t('search_keyword_sku_asin')}
          value={search}
          onChange={(e) => {
            setSearch(e.currentTarget.value);
            setPage(1);
          }}
          w={260}
        />
        <Tooltip label={t('subscriber_count')}>
          <Badge variant="light">
            {t('subscribers')} {users.isSuccess ? listTotal(users.data) : '—'}
          </Badge>
        </Tooltip>
        <Button onClick={() => setCreating(true)}>{t('new_reminder')}</Button>
      </Group>
      {list.isLoading ? (
        <Loader size="sm" />
      ) : rows.length === 0 ? (
        <Text>{t('no_reminder_rules_select_new_reminder_to_create_one')}</Text>
      ) : (
        <Table striped aria-label={t('tasks_and_reminders')}>
          <Table.Thead>
            <Table.Tr>
              <Table.Th>Profile</Table.Th>
              <Table.Th>Campaign</Table.Th>
              <Table.Th>{t('metric')}</Table.Th>
              <Table.Th>{t('conditions')}</Table.Th>
              <Table.Th>{t('period')}</Table.Th>
              <Table.Th>{t('threshold')}</Table.Th>
              <Table.Th>{t('created')}</Table.Th>
              <Table.Th>{t('actions')}</Table.Th>
            </Table.Tr>
          </Table.Thead>
          <Table.Tbody>
            {rows.map((r, i) => {
              const created = r.createTime ?? r.createdAt;
              return (
                <Table.Tr key={r.id ?? `row-${i}`}>
                  <Table.Td>{r.profileid ?? r.profileId ?? '—'}</Table.Td>
                  <Table.Td>{r.campaingsid ?? r.campaignId ?? '—'}</Table.Td>
                  <Table.Td>
                    <Badge variant="light">{(r.quota ?? '').toUpperCase()}</Badge>
                  </Table.Td>
                  <Table.Td>
                    <Badge color={r.fcondition === 'lg' ? 'yellow' : 'gray'} variant="light">
                      {t(r.fcondition === 'lg' ? 'above_532' : 'below_533')}
                    </Badge>
                  </Table.Td>
                  <Table.Td>
                    {r.days}
                    {t('days')}
                  </Table.Td>
                  <Table.Td>{r.amount}</Table.Td>
                  <Table.Td>
                    {created ? new Date(created).toLocaleDateString(i18n.language) : '—'}
                  </Table.Td>
                  <Table.Td>
                    <ActionIcon
                      variant="subtle"
                      color="red"
                      aria-label={t('deleted')}
                      disabled={r.id === undefined || remove.isPending}
                      onClick={() => r.id !== undefined && remove.mutate(r.id)}
                    >
                      <IconTrash size={16} />
                    </ActionIcon>
                  </Table.Td>
                </Table.Tr>
              );
            })}
          </Table.Tbody>
        </Table>
      )}
      {total > 20 && (
        <Group gap="xs">
          <Button
            size="compact-sm"
            variant="default"
            disabled={page <= 1}
            onClick={() => setPage(page - 1)}
          >
            {t('previous')}
          </Button>
          <Text size="sm">
            {t('page')} {page} / {pages} {t('total_535')} {total} {t('records')}
          </Text>
          <Button
            size="compact-sm"
            variant="default"
            disabled={page >= pages}
            onClick={() => setPage(page + 1)}
          >
            {t('next')}
          </Button>
        </Group>
      )}
      {creating && <NewReminder onClose={() => setCreating(false)} />}
    </Stack>
  );
}
