// The metric diagnostics: five summary cards (two open their detail JSON) and six tool tabs.
import { Card, Drawer, SimpleGrid, Tabs, Text, Textarea } from '@mantine/core';
import { useQuery } from '@tanstack/react-query';
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { profilesApi, warningApi } from '../../foundation/api/catalogue';
import { IndicatorTab } from './IndicatorTab';
import { listTotal, money, productSpendRange } from './model';
import { ReminderTab } from './ReminderTab';
import { CpcTab, ThresholdTab, TopTab } from './ProfileTabs';
import '@mantine/core/styles/Drawer.css';

type DetailCard = { label: string; source: 'sp' | 'product' } | null;

function SummaryCard({
  label,
  value,
  onOpen,
}: {
  label: string;
  value: string;
  onOpen?: () => void;
}) {
  return (
    <Card
      withBorder
      padding="sm"
      role={onOpen ? 'button' : undefined}
      tabIndex={onOpen ? 0 : undefined}
      onClick={onOpen}
      onKeyDown={(e) => onOpen && (e.key === 'Enter' || e.key === ' ') && onOpen()}
      style={onOpen ? { cursor: 'pointer' } : undefined}
    >
      <Text size="xs" c="dimmed">
        {label}
      </Text>
      <Text fw={600} size="xl">
        {value}
      </Text>
    </Card>
  );
}

function DetailDrawer({ card, onClose }: { card: NonNullable<DetailCard>; onClose: () => void }) {
  const { t } = useTranslation('ui');
  const view = useQuery({
    queryKey: ['warnings-indicator-detail-view', card.source],
    queryFn: () => warningApi.indicatorView(card.source),
  });
  return (
    <Drawer
      opened
      position="right"
      size="lg"
      title={`${card.label} ${t('metric_details')}`}
      onClose={onClose}
    >
      <Textarea
        readOnly
        rows={20}
        value={view.data === undefined ? '' : JSON.stringify(view.data, null, 2)}
      />
    </Drawer>
  );
}

export default function Diagnostics() {
  const { t } = useTranslation('ui');
  const { t: tw } = useTranslation('warning');
  const [detail, setDetail] = useState<DetailCard>(null);
  const range = useMemo(() => productSpendRange(new Date()), []);
  const groups = useQuery({ queryKey: ['warnings-group'], queryFn: warningApi.groups });
  const profiles = useQuery({
    queryKey: ['ads-all-profiles-for-warnings'],
    queryFn: () => profilesApi.list(),
  });
  const enabled = useQuery({
    queryKey: ['warnings-enabled-by-type'],
    queryFn: warningApi.enabledByType,
  });
  const sp = useQuery({ queryKey: ['warnings-sum-by-type-sp'], queryFn: warningApi.sumByType });
  const spend = useQuery({
    queryKey: ['warnings-sum-product', range.begin, range.end],
    queryFn: () => warningApi.sumProduct(range.begin, range.end),
  });
  const count = (n: number | undefined | null) => (typeof n === 'number' ? String(n) : '—');
  const spendValue = spend.data?.totalSpend ?? spend.data?.spend;
  return (
    <>
      <SimpleGrid cols={{ base: 2, md: 5 }}>
        <SummaryCard
          label={t('ad_account_group')}
          value={groups.isSuccess ? String(listTotal(groups.data)) : '—'}
        />
        <SummaryCard
          label={t('profile_count')}
          value={profiles.isSuccess ? String(profiles.data.length) : '—'}
        />
        <SummaryCard
          label={t('enabled_campaigns')}
          value={count(enabled.data?.totalEnabled ?? enabled.data?.total)}
        />
        <SummaryCard
          label={t('sp_campaigns_total')}
          value={count(sp.data?.count ?? sp.data?.totalCount)}
          onOpen={() => setDetail({ label: t('sp_campaigns_total'), source: 'sp' })}
        />
        <SummaryCard
          label={t('product_spend_over_7_days')}
          value={typeof spendValue === 'number' ? money(spendValue, 'USD', 0) : '—'}
          onOpen={() => setDetail({ label: t('product_spend_over_7_days'), source: 'product' })}
        />
      </SimpleGrid>
      <Card withBorder>
        <Tabs defaultValue="rules" keepMounted={false}>
          <Tabs.List>
            <Tabs.Tab value="rules">{tw('tabs.rules', { defaultValue: '提醒规则' })}</Tabs.Tab>
            <Tabs.Tab value="keyword">
              {tw('tabs.keyword', { defaultValue: '关键词预警' })}
            </Tabs.Tab>
            <Tabs.Tab value="product">{tw('tabs.product', { defaultValue: '商品预警' })}</Tabs.Tab>
            <Tabs.Tab value="topn">{tw('tabs.topn', { defaultValue: 'TopN' })}</Tabs.Tab>
            <Tabs.Tab value="cpc">{tw('tabs.cpc', { defaultValue: 'CPC 曲线' })}</Tabs.Tab>
            <Tabs.Tab value="config">{tw('tabs.config', { defaultValue: '阈值配置' })}</Tabs.Tab>
          </Tabs.List>
          <Tabs.Panel value="rules" pt="sm">
            <ReminderTab />
          </Tabs.Panel>
          <Tabs.Panel value="keyword" pt="sm">
            <IndicatorTab kind="keyword" />
          </Tabs.Panel>
          <Tabs.Panel value="product" pt="sm">
            <IndicatorTab kind="product" />
          </Tabs.Panel>
          <Tabs.Panel value="topn" pt="sm">
            <TopTab profiles={profiles.data ?? []} />
          </Tabs.Panel>
          <Tabs.Panel value="cpc" pt="sm">
            <CpcTab />
          </Tabs.Panel>
          <Tabs.Panel value="config" pt="sm">
            <ThresholdTab />
          </Tabs.Panel>
        </Tabs>
      </Card>
      {detail && <DetailDrawer card={detail} onClose={() => setDetail(null)} />}
    </>
  );
}
