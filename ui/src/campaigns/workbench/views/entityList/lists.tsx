// The entity lists of the workbench views, one configuration per list and ad type.
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { ChildRow } from '../../../../foundation/api/catalogue/childEntities';
import type { ColumnConfig, FormFieldConfig } from '../../../../foundation/table';
import { childApi } from '../../../../foundation/api/catalogue/childEntities';
import { useAccess } from '../../../../foundation/access';
import { useAdsScope } from '../../../../foundation/scope';
import { useQueryClient } from '@tanstack/react-query';
import { useKeywordBulk } from './keywordBulk';
import { AddKeywordsButton } from './AddKeywordsDialog';
import { EntityList, reloadList, TYPE_NAMES, type AdType } from './EntityList';

/** Props of a workbench view module. */
export interface WorkbenchViewProps {
  adType: AdType;
}

const mono = (key: string) => (r: ChildRow) => <span style={{ fontFamily: 'monospace' }}>{String(r[key] ?? '-')}</span>;
const money = (key: string) => (r: ChildRow) => (typeof r[key] === 'number' ? (r[key] as number).toFixed(2) : '—');
const percent = (key: string) => (r: ChildRow) => {
  const m = r.metrics as Record<string, unknown> | null | undefined;
  const v = m?.[key];
  return typeof v === 'number' ? `${(v * 100).toFixed(2)}%` : '—';
};
const figure = (key: string) => (r: ChildRow) => {
  const m = r.metrics as Record<string, unknown> | null | undefined;
  const v = m?.[key];
  return typeof v === 'number' ? v.toLocaleString() : '—';
};
const campaignTail = (r: ChildRow) => (r.campaignId ? `${String(r.campaignId).slice(0, 12)}…` : '-');

function useLabels(adType: AdType) {
  const ui = useTranslation('ui').t;
  const campaign = useTranslation('campaign').t;
  return (spKey: string, otherKey: string) => (adType === 'sp' ? ui(spKey, spKey) : campaign(otherKey));
}

function numberField(key: string, label: string): FormFieldConfig {
  return { key, label, kind: 'number' };
}

const bidOf = (v: Record<string, unknown>) =>
  v.bid === undefined || v.bid === null || v.bid === '' ? {} : { bid: Number(v.bid) };

export function AdGroupList({ adType }: WorkbenchViewProps) {
  const label = useLabels(adType);
  const columns: ColumnConfig<ChildRow>[] = [
    { key: 'name', label: label('group_name', 'fields.groupName') },
    { key: 'amazonAdGroupId', label: label('Amazon ID', 'fields.amazonAdGroupId'), render: mono('amazonAdGroupId') },
    { key: 'state', label: label('status', 'fields.state') },
    ...(adType === 'sb' ? [] : [{ key: 'defaultBid', label: label('default_bid_486', 'fields.defaultBid'), render: money('defaultBid') }]),
  ];
  return (
    <EntityList
      adType={adType}
      listKey={`${adType}-ad-groups`}
      resource="ad-groups"
      columns={columns}
      searchKeys={['name']}
      rowKind="group"
      create={{
        scope: 'ads:ad-group:create',
        parent: 'campaignId',
        fields: [
          { key: 'campaignId', label: '' },
          { key: 'name', label: label('group_name', 'fields.groupName'), required: true },
          ...(adType === 'sb' ? [] : [numberField('defaultBid', label('default_bid_486', 'fields.defaultBid'))]),
        ],
        adds: (v) => ({
          campaignType: TYPE_NAMES[adType],
          ...(adType !== 'sb' && v.defaultBid !== undefined && v.defaultBid !== '' ? { defaultBid: Number(v.defaultBid) } : {}),
        }),
      }}
    />
  );
}

export function KeywordList({ adType }: WorkbenchViewProps) {
  const label = useLabels(adType);
  const listKey = `${adType}-keywords`;
  const access = useAccess();
  const scope = useAdsScope();
  const queryClient = useQueryClient();
  const bulk = useKeywordBulk(access.hasAny('ads:campaign:manage'), scope.scope.currency ?? null, () =>
    reloadList(queryClient, listKey),
  );
  const columns: ColumnConfig<ChildRow>[] = [
    { key: 'keywordText', label: label('keyword', 'fields.keywordText'), render: mono('keywordText') },
    { key: 'matchType', label: label('match', 'fields.matchType') },
    {
      key: 'bid',
      label: label('bid', 'fields.bid'),
      render: money('bid'),
      editable: {
        kind: 'number',
        isDisabled: (r) => String(r.state).toLowerCase() === 'archived',
        // What was typed, read as a decimal number: the server refuses bad bids.
        onSave: (r, text) => childApi.update('keywords', r.id, { bid: Number(text) }),
      },
    },
    { key: 'state', label: label('status', 'fields.state') },
    { key: 'impressions', label: label('impressions', 'metrics.impressions'), render: figure('impressions') },
    { key: 'clicks', label: label('clicks', 'metrics.clicks'), render: figure('clicks') },
    { key: 'ctr', label: label('CTR', 'metrics.ctr'), render: percent('ctr') },
    { key: 'spend', label: label('spend', 'metrics.spend'), render: figure('spend') },
    { key: 'sales', label: label('sales', 'metrics.sales'), render: figure('sales') },
    { key: 'acos', label: label('ACoS', 'metrics.acos'), render: percent('acos') },
  ];
  return (
    <EntityList
      adType={adType}
      listKey={listKey}
      resource="keywords"
      query={{ isNegative: false }}
      columns={columns}
      searchKeys={['keywordText']}
      multiple
      bulkActions={bulk.actions}
      createTool={(ctx) => <AddKeywordsButton {...ctx} parent="adGroupId" offered={['exact', 'phrase', 'broad']} withBid />}
      filters={[
        { key: 'matchType', label: label('match', 'fields.matchType'), options: ['exact', 'phrase', 'broad'].map((v) => ({ value: v, label: v })) },
        { key: 'state', label: label('status', 'fields.state'), options: ['enabled', 'paused'].map((v) => ({ value: v, label: v })) },
      ]}
      rowKind="keyword"
      create={{
        scope: 'ads:campaign:manage',
        parent: 'adGroupId',
        fields: [
          { key: 'adGroupId', label: '' },
          { key: 'keywordText', label: label('keyword', 'fields.keywordText'), required: true, full: true },
          {
            key: 'matchType',
            label: label('match_type_487', 'fields.matchType'),
            kind: 'select',
            required: true,
            options: ['exact', 'phrase', 'broad'].map((v) => ({ value: v, label: v })),
          },
          numberField('bid', label('bid', 'fields.bid')),
          {
            key: 'state',
            label: label('status', 'fields.state'),
            kind: 'select',
            default: 'paused',
            options: ['enabled', 'paused'].map((v) => ({ value: v, label: v })),
          },
        ],
        adds: (v) => ({ campaignType: TYPE_NAMES[adType], isNegative: false, ...bidOf(v) }),
      }}
    >
      {bulk.dialogs}
    </EntityList>
  );
}

const TARGET_KINDS: Record<AdType, string[]> = {
  sp: ['asin', 'category', 'brand'],
  sb: ['asin', 'category', 'brand', 'audience'],
  sd: ['asin', 'category', 'contentCategorySameAs'],
};

export function TargetList({ adType, toolbar }: WorkbenchViewProps & { toolbar?: () => ReactNode }) {
  const label = useLabels(adType);
  const campaign = useTranslation('campaign').t;
  const ui = useTranslation('ui').t;
  const columns: ColumnConfig<ChildRow>[] = [
    { key: 'amazonTargetId', label: label('Amazon Target ID', 'fields.amazonTargetId'), render: mono('amazonTargetId') },
    { key: 'targetKind', label: label('type', 'fields.targetKind') },
    { key: 'targetValue', label: label('value', 'fields.targetValue') },
    {
      key: 'bid',
      label: label('bid', 'fields.bid'),
      render: money('bid'),
      editable: {
        kind: 'number',
        isDisabled: (r) => String(r.state).toLowerCase() === 'archived',
        onSave: (r, text) => childApi.update('product-targets', r.id, { bid: Number(text) }),
      },
    },
    { key: 'state', label: label('status', 'fields.state') },
  ];
  return (
    <EntityList
      adType={adType}
      listKey={`${adType}-targets`}
      resource="product-targets"
      query={{ isNegative: false }}
      columns={columns}
      toolbar={toolbar}
      rowKind="target"
      emptyText={adType === 'sp' ? ui('no_product_targets') : campaign('empty.targets')}
      create={{
        scope: 'ads:product-target:create',
        parent: 'adGroupId',
        fields: [
          { key: 'adGroupId', label: '' },
          {
            key: 'targetKind',
            label: label('type', 'fields.targetKind'),
            kind: 'select',
            required: true,
            options: TARGET_KINDS[adType].map((v) => ({ value: v, label: campaign(`targeting.${v}Target`, v) })),
          },
          { key: 'targetValue', label: label('value_asin_category_id', 'fields.displayTargetValue'), required: adType === 'sd' },
          numberField('bid', label('bid', 'fields.bid')),
        ],
        adds: (v) => ({ campaignType: TYPE_NAMES[adType], isNegative: false, ...bidOf(v) }),
      }}
    />
  );
}

export function ProductAdList({ adType }: WorkbenchViewProps) {
  const label = useLabels(adType);
  const ui = useTranslation('ui').t;
  const columns: ColumnConfig<ChildRow>[] = [
    { key: 'amazonAdId', label: label('Amazon Ad ID', 'fields.amazonAdId'), render: mono('amazonAdId') },
    { key: 'asin', label: 'ASIN' },
    { key: 'sku', label: 'SKU' },
    { key: 'state', label: label('status', 'fields.state') },
  ];
  return (
    <EntityList
      adType={adType}
      listKey={`${adType}-product-ads`}
      resource="product-ads"
      columns={columns}
      rowKind="ad"
      emptyText={
        adType === 'sb'
          ? ui('use_the_campaign_creation_wizard_to_configure_sponsored_brands_ads_or_manage_existing')
          : undefined
      }
      create={
        adType === 'sb'
          ? undefined
          : {
              scope: 'ads:ad:create',
              parent: 'adGroupId',
              fields: [
                { key: 'adGroupId', label: '' },
                { key: 'asin', label: 'ASIN' },
                { key: 'sku', label: 'SKU' },
                {
                  key: 'state',
                  label: label('status', 'fields.state'),
                  kind: 'select',
                  default: 'paused',
                  options: ['enabled', 'paused'].map((v) => ({ value: v, label: v })),
                },
              ],
              adds: () => ({ campaignType: TYPE_NAMES[adType] }),
            }
      }
    />
  );
}

/** Negative keywords and targets, at ad-group level or (campaign: true) at campaign level. */
export function NegativeList({
  adType,
  entity,
  campaignLevel,
}: WorkbenchViewProps & { entity: 'keywords' | 'targets'; campaignLevel: boolean }) {
  const label = useLabels(adType);
  const keywords = entity === 'keywords';
  const columns: ColumnConfig<ChildRow>[] = keywords
    ? [
        { key: 'keywordText', label: label('negative_keywords', 'fields.negativeKeywordText'), render: mono('keywordText') },
        { key: 'matchType', label: label('match', 'fields.matchType') },
      ]
    : [
        { key: 'amazonTargetId', label: label('Amazon Target ID', 'fields.amazonTargetId'), render: mono('amazonTargetId') },
        { key: 'targetKind', label: label('type', 'fields.targetKind') },
        { key: 'targetValue', label: label('value', 'fields.targetValue') },
      ];
  if (campaignLevel) columns.push({ key: 'campaignId', label: label('campaign', 'fields.campaign'), render: campaignTail });
  columns.push({ key: 'state', label: label('status', 'fields.state') });
  const kinds = campaignLevel || adType !== 'sp' ? ['asin', 'brand'] : ['asin', 'category', 'brand'];
  const fields: FormFieldConfig[] = [
    { key: campaignLevel ? 'campaignId' : 'adGroupId', label: '' },
    ...(keywords
      ? [
          { key: 'keywordText', label: label('keyword', 'fields.keywordText'), required: true, full: true },
          {
            key: 'matchType',
            label: label('match_type_487', 'fields.matchType'),
            kind: 'select' as const,
            required: true,
            options: ['exact_negative', 'phrase_negative'].map((v) => ({ value: v, label: v })),
          },
        ]
      : [
          {
            key: 'targetKind',
            label: label('type', 'fields.targetKind'),
            kind: 'select' as const,
            required: true,
            options: kinds.map((v) => ({ value: v, label: v })),
          },
          { key: 'targetValue', label: label('value_asin_brand', 'fields.asinBrandValue'), required: adType !== 'sp' || campaignLevel },
        ]),
  ];
  const prefix = campaignLevel ? 'campaign-negative' : 'negative';
  return (
    <EntityList
      adType={adType}
      listKey={`${adType}-${prefix}-${entity}`}
      resource={keywords ? 'keywords' : 'product-targets'}
      query={{ isNegative: true }}
      keepRow={(r) => (r.level === 'campaign') === campaignLevel}
      columns={columns}
      searchKeys={keywords ? ['keywordText'] : undefined}
      rowKind={keywords ? 'keyword' : 'target'}
      negative
      createTool={
        keywords
          ? (ctx) => (
              <AddKeywordsButton
                {...ctx}
                parent={campaignLevel ? 'campaignId' : 'adGroupId'}
                offered={['exact_negative', 'phrase_negative']}
                withBid={false}
              />
            )
          : undefined
      }
      create={{
        scope: keywords ? 'ads:campaign:manage' : 'ads:product-target:create',
        parent: campaignLevel ? 'campaignId' : 'adGroupId',
        fields,
        adds: () => ({
          campaignType: TYPE_NAMES[adType],
          isNegative: true,
          ...(campaignLevel ? { level: 'campaign' } : {}),
        }),
      }}
    />
  );
}
