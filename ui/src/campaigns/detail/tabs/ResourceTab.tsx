// Read-only lists of what the campaign holds: product ads, positive or negative keywords and
// product targets, and the automation rules that apply to it. Changes are made in the entity lists.
import { Button, SegmentedControl, Stack, Text } from '@mantine/core';
import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { campaignResourcesApi } from '../../../foundation/api/catalogue/campaignResources';
import { useAdsScope } from '../../../foundation/scope';
import { CAMPAIGN_TYPE, type AdType } from '../../shared/adType';
import { cellText, rulesForCampaign } from '../detailMath';
import { usePeriod } from '../queries';
import '@mantine/core/styles/SegmentedControl.css';

export type ResourceKind = 'products' | 'targeting' | 'negative' | 'rules';
type SubTab = 'keywords' | 'products';

interface Column {
  key: string;
  label: string;
}

const PRODUCT_COLUMNS: Column[] = [
  { key: 'sku', label: 'SKU' },
  { key: 'asin', label: 'ASIN' },
  { key: 'adGroupId', label: 'ad_group' },
  { key: 'state', label: 'configuration_status' },
];
const KEYWORD_COLUMNS: Column[] = [
  { key: 'keywordText', label: 'keyword' },
  { key: 'matchType', label: 'match_type' },
  { key: 'adGroupId', label: 'ad_group' },
  { key: 'bid', label: 'bid' },
  { key: 'state', label: 'configuration_status' },
];
const TARGET_COLUMNS: Column[] = [
  { key: 'targetKind', label: 'type' },
  { key: 'targetValue', label: 'product_audience_expression' },
  { key: 'adGroupId', label: 'ad_group' },
  { key: 'bid', label: 'bid' },
  { key: 'state', label: 'configuration_status' },
];
const RULE_COLUMNS: Column[] = [
  { key: 'ruleName', label: 'rules' },
  { key: 'scopeKind', label: 'controlled_objects' },
  { key: 'isEnabled', label: 'enable' },
  { key: 'lastRunStatus', label: 'latest_result' },
  { key: 'lastRunAt', label: 'last_execution' },
];

export function ResourceTab({
  campaignId,
  adType,
  kind,
}: {
  campaignId: string;
  adType: AdType;
  kind: ResourceKind;
}) {
  const { t } = useTranslation('ui');
  const { scope, scopedQueryKey } = useAdsScope();
  const period = usePeriod(adType);
  const hasSubTabs = (kind === 'targeting' || kind === 'negative') && adType !== 'sd';
  const [sub, setSub] = useState<SubTab>(hasSubTabs ? 'keywords' : 'products');
  const accountId = scope.adAccountId ?? '';
  const campaignType = CAMPAIGN_TYPE[adType];
  const isNegative = kind === 'negative';

  const query = useQuery({
    queryKey: scopedQueryKey(['campaign-resources', campaignId, kind, sub]),
    queryFn: async (): Promise<Record<string, unknown>[]> => {
      const base = { accountId, campaignId, campaignType };
      if (kind === 'products')
        return (await campaignResourcesApi.productAds(base)) as Record<string, unknown>[];
      if (kind === 'rules')
        return rulesForCampaign(
          await campaignResourcesApi.automationRules(accountId),
          campaignId,
        ) as Record<string, unknown>[];
      if (sub === 'keywords')
        return (
          await campaignResourcesApi.keywords({ accountId, campaignType, isNegative }, period)
        ).filter((k) => String(k.campaignId) === campaignId) as Record<string, unknown>[];
      return (await campaignResourcesApi.productTargets({ ...base, isNegative })) as Record<
        string,
        unknown
      >[];
    },
  });

  const columns =
    kind === 'products'
      ? PRODUCT_COLUMNS
      : kind === 'rules'
        ? RULE_COLUMNS
        : sub === 'keywords'
          ? KEYWORD_COLUMNS
          : TARGET_COLUMNS;
  const label = (c: Column) => (c.label === 'SKU' || c.label === 'ASIN' ? c.label : t(c.label));
  const cell = (v: unknown) =>
    typeof v === 'boolean' ? t(v ? 'enable' : 'disabled') : cellText(v);

  return (
    <Stack gap="sm">
      {hasSubTabs && (
        <SegmentedControl
          aria-label={t('target')}
          value={sub}
          onChange={(v) => setSub(v as SubTab)}
          data={[
            { value: 'keywords', label: t('keyword') },
            { value: 'products', label: t('product_targeting') },
          ]}
        />
      )}
      {query.isError ? (
        <div role="alert">
          <Text size="sm">{t('could_not_load_data')}</Text>
          <Button size="xs" variant="light" mt="xs" onClick={() => void query.refetch()}>
            {t('retry')}
          </Button>
        </div>
      ) : query.isPending ? null : query.data.length === 0 ? (
        <Text size="sm" c="dimmed">
          {t('no_matching_records_for_this_campaign')}
        </Text>
      ) : (
        <div className="ads-table-surface">
          <table className="ads-table">
            <thead>
              <tr>
                {columns.map((c) => (
                  <th key={c.key}>{label(c)}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {query.data.map((row, i) => (
                <tr key={String(row.id ?? i)}>
                  {columns.map((c) => (
                    <td key={c.key}>{cell(row[c.key])}</td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </Stack>
  );
}
