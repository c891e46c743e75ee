// Keyword or product warnings: eight counters against the chosen basis; a counter opens the
// drawer of its rows (the first 50), which follows a change of basis.
import {
  ActionIcon,
  Badge,
  Button,
  Card,
  Drawer,
  Group,
  Select,
  SimpleGrid,
  Stack,
  Table,
  Text,
} from '@mantine/core';
import { IconRefresh } from '@tabler/icons-react';
import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  WARNING_COUNTERS,
  warningApi,
  type IndicatorRow,
  type WarningBasis,
  type WarningCounter,
  type WarningKind,
} from '../../foundation/api/catalogue';
import { COUNTER_LABELS, detailView, listRows } from './model';

export const BASES: { value: WarningBasis; key: string }[] = [
  { value: 'yesterday', key: 'yesterday' },
  { value: 'sequent', key: 'previous_period' },
  { value: 'co', key: 'year_over_year' },
];

function DetailDrawer({
  kind,
  ftype,
  counter,
  onClose,
}: {
  kind: WarningKind;
  ftype: WarningBasis;
  counter: WarningCounter;
  onClose: () => void;
}) {
  const { t } = useTranslation('ui');
  const detail = useQuery({
    queryKey: ['warnings-indicator-detail', kind, ftype, counter],
    queryFn: () => warningApi.detail(kind, ftype, counter),
  });
  const rows = detail.isError ? [] : listRows<IndicatorRow>(detail.data).slice(0, 50);
  const basis = BASES.find((b) => b.value === ftype);
  return (
    <Drawer
      opened
      position="right"
      size="xl"
      title={`${t(kind === 'keyword' ? 'keyword' : 'products')} ${t('alert_details')} ${t(COUNTER_LABELS[counter].key)} / ${basis ? t(basis.key) : ftype}`}
      onClose={onClose}
    >
      <Table striped aria-label={t('alert_details')} data-testid="indicator-detail">
        <Table.Thead>
          <Table.Tr>
            <Table.Th>{kind === 'keyword' ? t('keyword') : 'ASIN / SKU'}</Table.Th>
            <Table.Th>Profile / Campaign</Table.Th>
            <Table.Th>{t('current_period')}</Table.Th>
            <Table.Th>{t('comparison_550')}</Table.Th>
            <Table.Th>{t('change')}</Table.Th>
          </Table.Tr>
        </Table.Thead>
        <Table.Tbody>
          {rows.length === 0 && !detail.isLoading && (
            <Table.Tr>
              <Table.Td colSpan={5}>{t('no_detail_data')}</Table.Td>
            </Table.Tr>
          )}
          {rows.map((row, i) => {
            const v = detailView(row);
            return (
              <Table.Tr key={i}>
                <Table.Td>
                  {kind === 'product' && row.asin && row.sku
                    ? `${row.asin} / ${row.sku}`
                    : v.object}
                </Table.Td>
                <Table.Td>
                  {v.profile} / {v.campaign}
                </Table.Td>
                <Table.Td>{v.current ?? '—'}</Table.Td>
                <Table.Td>{v.previous ?? '—'}</Table.Td>
                <Table.Td>
                  <Badge color="red" variant="light">
                    {v.delta ?? '—'}
                  </Badge>
                </Table.Td>
              </Table.Tr>
            );
          })}
        </Table.Tbody>
      </Table>
    </Drawer>
  );
}

export function IndicatorTab({ kind }: { kind: WarningKind }) {
  const { t } = useTranslation('ui');
  const [ftype, setFtype] = useState<WarningBasis>('yesterday');
  const [open, setOpen] = useState<WarningCounter | null>(null);
  const counters = useQuery({
    queryKey: ['warnings-indicator', kind, ftype],
    queryFn: () => warningApi.counters(kind, ftype),
  });
  return (
    <Stack gap="sm">
      <Group>
        <Select
          label={t('comparison_basis_545')}
          data={BASES.map((b) => ({ value: b.value, label: t(b.key) }))}
          value={ftype}
          onChange={(v) => v && setFtype(v as WarningBasis)}
          allowDeselect={false}
          w={200}
        />
        <Button
          mt="lg"
          variant="default"
          leftSection={
            <ActionIcon
              component="span"
              variant="transparent"
              size="sm"
              loading={counters.isFetching}
            >
              <IconRefresh size={14} />
            </ActionIcon>
          }
          onClick={() => counters.refetch()}
        >
          {t('refresh')}
        </Button>
      </Group>
      <SimpleGrid cols={{ base: 2, md: 4 }}>
        {WARNING_COUNTERS.map((c) => {
          const value = counters.isError ? undefined : counters.data?.[c];
          return (
            <Card
              key={c}
              withBorder
              padding="sm"
              role="button"
              tabIndex={0}
              aria-label={t(COUNTER_LABELS[c].key)}
              data-counter={c}
              style={{ cursor: 'pointer' }}
              onClick={() => setOpen(c)}
              onKeyDown={(e) => (e.key === 'Enter' || e.key === ' ') && setOpen(c)}
            >
              <Text size="xs" c="dimmed">
                {t(COUNTER_LABELS[c].key)}
              </Text>
              <Text
                fw={600}
                size="xl"
                c={COUNTER_LABELS[c].danger ? 'var(--mantine-primary-color-filled)' : undefined}
                data-testid="counter-value"
              >
                {typeof value === 'number' ? value : '—'}
              </Text>
              <Text size="xs" c="dimmed">
                {t('open_details')}
              </Text>
            </Card>
          );
        })}
      </SimpleGrid>
      {open && (
        <DetailDrawer kind={kind} ftype={ftype} counter={open} onClose={() => setOpen(null)} />
      )}
    </Stack>
  );
}
