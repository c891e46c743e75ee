// The detail's cached reads, keyed by the workspace scope so that a new scope reads afresh.
import { useQuery } from '@tanstack/react-query';
import { campaignsApi, type Campaign } from '../../foundation/api/catalogue/campaigns';
import { useAdsScope } from '../../foundation/scope';
import { fixedAttributionFor } from '../../foundation/scope/scopeModel';
import type { AdType } from '../shared/adType';

export const OUTSIDE_ACCOUNT = 'Campaign outside selected account';

/** The reporting period of the scope; SB and SD figures exist only for the 14-day window. */
export function usePeriod(adType: AdType) {
  const { scope } = useAdsScope();
  return {
    from: scope.from,
    to: scope.to,
    attributionWindow: fixedAttributionFor(adType) ?? scope.attributionWindow,
  };
}

/** A campaign of the scope's account; one of another account is refused like a failed load. */
export async function loadCampaign(
  id: string,
  accountId: string | null,
  period: ReturnType<typeof usePeriod>,
): Promise<Campaign | null> {
  const record = await campaignsApi.findById(id, period);
  if (record && accountId !== null && String(record.adAccountId) !== accountId)
    throw new Error(OUTSIDE_ACCOUNT);
  return record ?? null;
}

export function useCampaignDetail(id: string, adType: AdType) {
  const { scope, scopedQueryKey, isScopeReady } = useAdsScope();
  const period = usePeriod(adType);
  return useQuery({
    queryKey: scopedQueryKey(['ad-campaign-detail', id]),
    queryFn: () => loadCampaign(id, scope.adAccountId, period),
    enabled: isScopeReady,
  });
}

export function useCampaignChart(id: string, adType: AdType, campaignLoaded: boolean) {
  const { scopedQueryKey, isScopeReady } = useAdsScope();
  const period = usePeriod(adType);
  return useQuery({
    queryKey: scopedQueryKey(['ad-campaign-chart', id]),
    queryFn: () => campaignsApi.chart(id, period),
    enabled: isScopeReady && campaignLoaded,
  });
}
