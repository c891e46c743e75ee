// The campaign's ad groups with their performance over the scope's period and their target counts.
// Performance and counts load on their own: without them the groups still list, with "—".
import { Alert, Badge, Tooltip } from '@mantine/core';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { useAccess } from '../../../foundation/access';
import { campaignResourcesApi } from '../../../foundation/api/catalogue/campaignResources';
import { isApiError } from '../../../foundation/api/request';
import { MISSING } from '../../../foundation/i18n/format';
import { DataNote } from '../../../foundation/page';
import { useAdsScope } from '../../../foundation/scope';
import { ResourceTable, type ResourceTableConfig } from '../../../foundation/table';
import { CAMPAIGN_TYPE, type AdType } from '../../shared/adType';
import {
  groupFigures,
  groupMoney,
  indexRows,
  readAllPages,
  REPORT_PAGE,
  targetCounts,
} from '../detailMath';
import { usePeriod } from '../queries';

export interface AdGroupRow {
  id: string;
  name: string;
  defaultBid: unknown;
  targetCount: number | null;
  spend: number | null;
  sales: number | null;
  acos: number | null;
  state: string | null;
  amazonAdGroupId: string | null;
}

export function AdGroupsTab({ campaignId, adType }: { campaignId: string; adType: AdType }) {
  const { t, i18n } = useTranslation('campaignDetail');
  const { scope, scopedQueryKey } = useAdsScope();
  const access = useAccess();
  const queryClient = useQueryClient();
  const period = usePeriod(adType);
  const accountId = scope.adAccountId ?? '';
  const campaignType = CAMPAIGN_TYPE[adType];
  const canReadReports = access.has('ads:campaign:read');
  const canCount =
    access.has('ads:product-target:read') && (adType === 'sd' || access.has('ads:campaign:read'));

  const performance = useQuery({
    queryKey: scopedQueryKey(['group-performance', campaignId, adType]),
    enabled: canReadReports,
    retry: false,
    queryFn: ({ signal }) =>
      readAllPages((offset) =>
        campaignResourcesApi.reports(
          [
            ['accountId', accountId],
            ['campaignId', campaignId],
            ['startDate', period.from],
            ['endDate', period.to],
            ['attributionWindow', period.attributionWindow],
            ['reportKind', `${adType}_adgroups`],
            ['limit', REPORT_PAGE],
            ['offset', offset],
            ['dimension', 'adGroup'],
            ['granularity', 'total'],
          ],
          signal,
        ),
      ),
  });

  const counts = useQuery({
    queryKey: scopedQueryKey(['group-target-count', campaignId, adType]),
    enabled: canCount,
    queryFn: async () => {
      const [keywords, targets] = await Promise.all([
        adType === 'sd'
          ? Promise.resolve([])
          : // Keywords come for the whole account; counting by ad group keeps this campaign's.
            campaignResourcesApi.keywords({ accountId, campaignType, isNegative: false }),
        campaignResourcesApi.productTargets({
          accountId,
          campaignId,
          campaignType,
          isNegative: false,
        }),
      ]);
      return targetCounts(keywords, targets);
    },
  });

  const groupsKey = scopedQueryKey(['ad-campaign-ad-groups', campaignId]);
  const byDimension = useMemo(() => indexRows(performance.data ?? []), [performance.data]);
  const currency = scope.currency;
  const language = i18n.language || 'en-US';

  const config = useMemo<ResourceTableConfig<AdGroupRow>>(() => {
    const money = (v: number | null) => groupMoney(v, language, currency);
    return {
      // The stamps re-run the row assembly when figures or counts arrive; the groups are cached.
      queryKey: [...groupsKey, performance.dataUpdatedAt, counts.dataUpdatedAt],
      list: async () => {
        const groups = await queryClient.ensureQueryData({
          queryKey: groupsKey,
          queryFn: () => campaignResourcesApi.adGroups({ accountId, campaignId, campaignType }),
        });
        return groups.map((g) => {
          const f = performance.data ? groupFigures(g, byDimension) : null;
          return {
            id: String(g.id),
            name: g.name ?? '',
            defaultBid: g.defaultBid,
            targetCount: counts.data ? (counts.data.get(String(g.id)) ?? 0) : null,
            spend: f?.spend ?? null,
            sales: f?.sales ?? null,
            acos: f?.acos ?? null,
            state: g.state ?? g.status ?? null,
            amazonAdGroupId: g.amazonAdGroupId ?? null,
          };
        });
      },
      searchKeys: ['name'],
      sortable: true,
      pagination: { pageSize: 50 },
      columnPrefs: true,
      emptyContent: t('empty.adGroups'),
      columns: [
        { key: 'name', label: t('breadcrumb.adGroup') },
        {
          key: 'defaultBid',
          label: t('columns.defaultBid'),
          render: (r) =>
            r.defaultBid === null || r.defaultBid === undefined ? MISSING : String(r.defaultBid),
        },
        {
          key: 'targetCount',
          label: (
            <Tooltip label={t('groups.countBasis')} withinPortal multiline w={280}>
              <span>{t('groups.count')}</span>
            </Tooltip>
          ),
          render: (r) => (r.targetCount === null ? MISSING : String(r.targetCount)),
        },
        { key: 'spend', label: t('groups.spend'), render: (r) => money(r.spend) },
        { key: 'sales', label: t('groups.sales'), render: (r) => money(r.sales) },
        {
          key: 'acos',
          label: t('groups.acos'),
          render: (r) => (r.acos === null ? MISSING : `${(r.acos * 100).toFixed(2)}%`),
        },
        {
          key: 'state',
          label: t('columns.state'),
          render: (r) => (
            <Badge variant="light" color={r.state === 'enabled' ? 'green' : 'gray'}>
              {r.state
                ? i18n.exists(`status.${r.state}`, { ns: 'campaignDetail' })
                  ? t(`status.${r.state}`)
                  : r.state
                : MISSING}
            </Badge>
          ),
        },
        { key: 'amazonAdGroupId', label: 'Amazon ID' },
      ],
    };
  }, [
    groupsKey,
    performance.dataUpdatedAt,
    performance.data,
    counts.dataUpdatedAt,
    counts.data,
    queryClient,
    accountId,
    campaignId,
    campaignType,
    byDimension,
    t,
    i18n,
    language,
    currency,
  ]);

  const denied =
    !canReadReports || (isApiError(performance.error) && performance.error.status === 403);
  return (
    <>
      <DataNote>
        {t('groups.basis', { from: period.from, to: period.to, window: period.attributionWindow })}
      </DataNote>
      {denied ? (
        <Alert color="gray" variant="light">
          {t('groups.noPermission')}
        </Alert>
      ) : performance.isError ? (
        <Alert color="yellow" variant="light" role="alert">
          {t('groups.failed')}
        </Alert>
      ) : null}
      <ResourceTable config={config} />
    </>
  );
}
