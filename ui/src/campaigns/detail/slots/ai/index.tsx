// The analysis tab of a campaign: the insight panel over the detail's own period and account.
import { lazy, Suspense } from 'react';
import { useAdsScope } from '../../../../foundation/scope';
import { useCampaignDetail, usePeriod } from '../../queries';
import type { CampaignDetailSlotProps } from '../../slotRegistry';

const InsightPanel = lazy(() => import('../../../../reporting/insights/InsightPanel'));

export default function CampaignAiSlot({ campaignId, adType, accountId }: CampaignDetailSlotProps) {
  const { scope } = useAdsScope();
  const period = usePeriod(adType);
  // The detail has read the campaign already: this is its cached record.
  const campaign = useCampaignDetail(campaignId, adType).data;
  return (
    <Suspense fallback={null}>
      <InsightPanel
        campaignId={campaignId}
        campaignName={campaign?.campaignName}
        scope={{
          adAccountId: accountId,
          profileId: scope.profileId,
          from: period.from,
          to: period.to,
          attributionWindow: period.attributionWindow,
          currency: campaign?.currencyCode ?? scope.currency,
        }}
      />
    </Suspense>
  );
}
