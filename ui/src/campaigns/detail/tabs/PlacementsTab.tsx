// The campaign's figures per placement over the scope's period. Bid adjustments per placement are
// made on the placements page.
import { Badge, Text } from '@mantine/core';
import { useQuery } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import {
  campaignResourcesApi,
  type DetailReportRow,
} from '../../../foundation/api/catalogue/campaignResources';
import { MISSING } from '../../../foundation/i18n/format';
import { useAdsScope } from '../../../foundation/scope';
import type { AdType } from '../../shared/adType';
import { formatMoneyIn } from '../../shared/money';
import { usePeriod } from '../queries';

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

export function placementAcosColor(acos: number): 'red' | 'yellow' | 'green' {
  return acos > 0.3 ? 'red' : acos > 0.15 ? 'yellow' : 'green';
}

export const placementLabel = (r: DetailReportRow): string =>
  r.placementName || r.placement || r.dimension || '-';

export function PlacementsTab({ campaignId, adType }: { campaignId: string; adType: AdType }) {
  const { t } = useTranslation('campaignDetail');
  const { scope, scopedQueryKey } = useAdsScope();
  const period = usePeriod(adType);
  const accountId = scope.adAccountId;
  const query = useQuery({
    queryKey: scopedQueryKey(['ad-campaign-placements', campaignId, accountId]),
    enabled: accountId !== null,
    queryFn: () =>
      campaignResourcesApi.reports([
        ['accountId', accountId ?? ''],
        ['startDate', period.from],
        ['endDate', period.to],
        ['attributionWindow', period.attributionWindow],
        ['dimension', 'placement'],
        ['granularity', 'total'],
        ['reportKind', 'sp_placement'],
        ['campaignId', campaignId],
      ]),
  });
  if (accountId === null)
    return (
      <Text c="yellow.8" size="sm">
        {t('empty.placements')}
      </Text>
    );
  const rows = query.data ?? [];
  if (query.isPending) return null;
  if (rows.length === 0)
    return (
      <Text c="dimmed" size="sm">
        {t('empty.placements')}
      </Text>
    );
  const money = (v: number | null | undefined) => formatMoneyIn(v, scope.currency);
  return (
    <div className="ads-table-surface">
      <table className="ads-table">
        <thead>
          <tr>
            <th>Placement</th>
            <th>{t('kpi.impressions')}</th>
            <th>{t('kpi.clicks')}</th>
            <th>{t('kpi.spend')}</th>
            <th>{t('kpi.sales')}</th>
            <th>{t('kpi.acos')}</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((r, i) => (
            <tr key={i}>
              <td>
                <Badge variant="light" color="gray">
                  {placementLabel(r)}
                </Badge>
              </td>
              <td>{finite(r.impressions) ? r.impressions : 0}</td>
              <td>{finite(r.clicks) ? r.clicks : 0}</td>
              <td>{money(finite(r.cost) ? r.cost : finite(r.spend) ? r.spend : 0)}</td>
              <td>{finite(r.sales) ? money(r.sales) : MISSING}</td>
              <td>
                {finite(r.acos) ? (
                  <Badge variant="light" color={placementAcosColor(r.acos)}>
                    {(r.acos * 100).toFixed(1)}%
                  </Badge>
                ) : (
                  '-'
                )}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
