// Top performers of a profile, a SKU's CPC curve with its orders, and the warning thresholds.
import {
  Badge,
  Button,
  Card,
  Group,
  NumberInput,
  Select,
  SimpleGrid,
  Stack,
  Table,
  Text,
  TextInput,
} from '@mantine/core';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { lazy, Suspense, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  warningApi,
  warningKeys,
  warningQueries,
  type AdProfile,
  type CpcPoint,
  type SaleOrderRow,
  type TopRow,
  type WarningBasis,
  type WarningCounter,
  type WarningKind,
  type WarningThresholds,
} from '../../foundation/api/catalogue';
import { errorText, toast } from '../../foundation/notifications/toast';
import { BASES } from './IndicatorTab';
import { acosChip, listRows, money, thresholdForm, typedNumber } from './model';

const CpcChart = lazy(() => import('./CpcChart'));

export function TopTab({ profiles }: { profiles: AdProfile[] }) {
  const { t } = useTranslation('ui');
  const [profile, setProfile] = useState<string | null>(null);
  const [ftype, setFtype] = useState<WarningBasis>('yesterday');
  const top = useQuery({
    queryKey: ['warnings-top5', profile, ftype],
    queryFn: () => warningApi.top5(profile ?? '', ftype),
    enabled: profile !== null,
  });
  const currencyOf = (row: TopRow) =>
    row.currency ?? profiles.find((p) => String(p.id) === profile)?.currencyCode ?? null;
  const rows = top.isError ? [] : listRows<TopRow>(top.data);
  return (
    <Stack gap="sm">
      <Group>
        <Select
          label="Profile"
          data={profiles.map((p) => ({
            value: String(p.id),
            label: `${p.countryCode ?? p.id} · ${p.id}`,
          }))}
          value={profile}
          onChange={setProfile}
          searchable
          w={320}
        />
        <Select
          label={t('basis')}
          data={BASES.map((b) => ({ value: b.value, label: t(b.key) }))}
          value={ftype}
          onChange={(v) => v && setFtype(v as WarningBasis)}
          allowDeselect={false}
          w={200}
        />
      </Group>
      {!profile ? (
        <Text>{t('select_a_profile_to_view_top_performers')}</Text>
      ) : rows.length === 0 ? (
        <Text>{top.isLoading ? '…' : t('no_top_performer_data')}</Text>
      ) : (
        <Table striped>
          <Table.Thead>
            <Table.Tr>
              <Table.Th>{t('rank')}</Table.Th>
              <Table.Th>{t('name')}</Table.Th>
              <Table.Th>{t('type')}</Table.Th>
              <Table.Th>{t('spend')}</Table.Th>
              <Table.Th>{t('sales_556')}</Table.Th>
              <Table.Th>ACOS</Table.Th>
              <Table.Th>{t('clicks')}</Table.Th>
            </Table.Tr>
          </Table.Thead>
          <Table.Tbody>
            {rows.map((row, i) => {
              const chip = acosChip(row.acos);
              return (
                <Table.Tr key={i}>
                  <Table.Td>#{i + 1}</Table.Td>
                  <Table.Td>{row.name ?? row.campaignName ?? row.keyword ?? '—'}</Table.Td>
                  <Table.Td>
                    <Badge variant="light">{row.type ?? row.recordType ?? 'SP'}</Badge>
                  </Table.Td>
                  <Table.Td>{money(row.cost ?? row.spend, currencyOf(row))}</Table.Td>
                  <Table.Td>{money(row.sales, currencyOf(row))}</Table.Td>
                  <Table.Td>
                    {chip ? (
                      <Badge color={chip.danger ? 'red' : 'green'} variant="light">
                        {chip.text}
                      </Badge>
                    ) : (
                      '—'
                    )}
                  </Table.Td>
                  <Table.Td>{row.clicks ?? '—'}</Table.Td>
                </Table.Tr>
              );
            })}
          </Table.Tbody>
        </Table>
      )}
    </Stack>
  );
}

export function CpcTab() {
  const { t } = useTranslation('ui');
  const [q, setQ] = useState({ sellerid: '', sku: '', marketplaceid: '' });
  const ready = q.sellerid.trim() !== '' && q.sku.trim() !== '' && q.marketplaceid.trim() !== '';
  const cpc = useQuery({
    queryKey: ['warnings-cpc', q],
    queryFn: () => warningApi.cpc(q),
    enabled: ready,
  });
  const orders = useQuery({
    queryKey: ['warnings-saleorder', q],
    queryFn: () => warningApi.saleOrder(q),
    enabled: ready,
  });
  const currency = (cpc.data && !Array.isArray(cpc.data) ? cpc.data.currency : null) ?? null;
  const points = cpc.isError ? [] : listRows<CpcPoint>(cpc.data);
  const rows = orders.isError ? [] : listRows<SaleOrderRow>(orders.data).slice(0, 20);
  const field = (key: keyof typeof q, label: string) => (
    <TextInput
      label={label}
      value={q[key]}
      onChange={(e) => setQ({ ...q, [key]: e.currentTarget.value })}
    />
  );
  return (
    <Stack gap="sm">
      <Group>
        {field('sellerid', 'Seller ID *')}
        {field('sku', 'SKU *')}
        {field('marketplaceid', 'Marketplace ID *')}
      </Group>
      {!ready ? (
        <Text>{t('enter_a_seller_id_sku_and_marketplace_id_to_view_cpc_and_sales_trends')}</Text>
      ) : (
        <>
          <Card withBorder>
            <Text fw={600}>{t('cpc_trend')}</Text>
            {points.length === 0 ? (
              <Text>{t('no_cpc_data_for_this_sku')}</Text>
            ) : (
              <Suspense fallback={null}>
                <CpcChart points={points} currency={currency} />
              </Suspense>
            )}
          </Card>
          <Card withBorder>
            <Text fw={600}>{t('sales_order_comparison')}</Text>
            {rows.length === 0 ? (
              <Text>{t('no_sales_order_data')}</Text>
            ) : (
              <Table striped>
                <Table.Thead>
                  <Table.Tr>
                    <Table.Th>{t('date')}</Table.Th>
                    <Table.Th>{t('order_count')}</Table.Th>
                    <Table.Th>{t('sales')}</Table.Th>
                    <Table.Th>{t('ad_orders')}</Table.Th>
                  </Table.Tr>
                </Table.Thead>
                <Table.Tbody>
                  {rows.map((r, i) => (
                    <Table.Tr key={i}>
                      <Table.Td>{r.date ?? r.day}</Table.Td>
                      <Table.Td>{r.orderCount ?? r.orders ?? '—'}</Table.Td>
                      <Table.Td>{money(r.sales, currency)}</Table.Td>
                      <Table.Td>{r.adOrders ?? r.attributedOrders ?? '—'}</Table.Td>
                    </Table.Tr>
                  ))}
                </Table.Tbody>
              </Table>
            )}
          </Card>
        </>
      )}
    </Stack>
  );
}

const RELATIVE: [WarningCounter, string][] = [
  ['numImpressions', 'impressions_decrease_ratio'],
  ['numClicks', 'clicks_decrease_ratio'],
  ['numCSRT', 'conversion_rate_decrease_ratio'],
  ['numACOS', 'acos_increase_ratio'],
];
const ABSOLUTE: [WarningCounter, string, number][] = [
  ['absoluteNumImpressions', 'absolute_impressions_decrease', 1],
  ['absoluteNumClicks', 'absolute_clicks_decrease', 1],
  ['absoluteNumCSRT', 'absolute_conversion_rate_decrease', 0.01],
  ['absoluteNumACOS', 'absolute_acos_increase', 0.01],
];

export function ThresholdTab() {
  const { t } = useTranslation('ui');
  const client = useQueryClient();
  const [recordType, setRecordType] = useState<WarningKind>('keyword');
  const [ftype, setFtype] = useState<WarningBasis>('yesterday');
  const loaded = useQuery(warningQueries.thresholds(recordType, ftype));
  const [form, setForm] = useState<WarningThresholds>(() => thresholdForm(null));
  useEffect(
    () => setForm(thresholdForm(loaded.isError ? null : loaded.data)),
    [loaded.data, loaded.isError],
  );
  const save = useMutation({
    mutationFn: () => warningApi.saveThresholds(recordType, ftype, form),
    onSuccess: async () => {
      toast.success(t('threshold_configuration_saved'));
      await client.invalidateQueries({ queryKey: warningKeys.thresholds });
    },
    onError: (e) => toast.error(errorText(e, t('save_failed'))),
  });
  const input = (key: WarningCounter, label: string, step: number) => (
    <NumberInput
      key={key}
      label={t(label)}
      step={step}
      min={0}
      value={form[key]}
      onChange={(v) => setForm((f) => ({ ...f, [key]: typedNumber(v) }))}
    />
  );
  return (
    <Stack gap="sm">
      <Group>
        <Select
          label={t('dimension')}
          data={[
            { value: 'keyword', label: t('keyword') },
            { value: 'product', label: t('products') },
          ]}
          value={recordType}
          onChange={(v) => v && setRecordType(v as WarningKind)}
          allowDeselect={false}
        />
        <Select
          label={t('comparison_basis_545')}
          data={BASES.map((b) => ({ value: b.value, label: t(b.key) }))}
          value={ftype}
          onChange={(v) => v && setFtype(v as WarningBasis)}
          allowDeselect={false}
        />
      </Group>
      <Card withBorder>
        <Text fw={600}>{t('alert_trigger_thresholds')}</Text>
        <Text size="sm" c="dimmed">
          {t('relative_ratio_0_1_e_g_0_3_a_30_drop')}
        </Text>
        <SimpleGrid cols={{ base: 2, md: 4 }}>
          {RELATIVE.map(([k, label]) => input(k, label, 0.01))}
        </SimpleGrid>
        <Text size="sm" c="dimmed" mt="sm">
          {t('absolute_threshold')}
        </Text>
        <SimpleGrid cols={{ base: 2, md: 4 }}>
          {ABSOLUTE.map(([k, label, step]) => input(k, label, step))}
        </SimpleGrid>
        <Group mt="sm">
          <Button onClick={() => save.mutate()} loading={save.isPending}>
            {t('save_configuration')}
          </Button>
        </Group>
      </Card>
    </Stack>
  );
}
