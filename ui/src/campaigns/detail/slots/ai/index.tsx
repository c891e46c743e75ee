// The analysis tab of a campaign: the insight panel over the detail's own period and account.
import { Suspense, type ComponentType } from 'react';
import { lazyModules } from '../../../../foundation/page/lazyModules';
import { useAdsScope } from '../../../../foundation/scope';
import { useCampaignDetail, usePeriod } from '../../queries';
import type { CampaignDetailSlotProps } from '../../slotRegistry';

/** What the reporting area's insight panel takes. */
interface InsightPanelProps {
  campaignId: string;
  campaignName?: string;
  scope: {
    adAccountId: string | null;
    profileId?: string | null;
    from: string;
    to: string;
    attributionWindow: string;
    currency?: string | null;
  };
}

// The reporting area's panel, found by path and loaded on first use like the route table's pages,
// so the detail does not depend on that area's code.
const PANEL = '../../../../reporting/insights/InsightPanel.tsx';
const InsightPanel = lazyModules(
  import.meta.glob<{ default: ComponentType<InsightPanelProps> }>(
    '../../../../reporting/insights/InsightPanel.tsx',
  ),
)(PANEL);

export default function CampaignAiSlot({ campaignId, adType, accountId }: CampaignDetailSlotProps) {
  const { scope } = useAdsScope();
  const period = usePeriod(adType);
  // The detail has read the campaign already: this is its cached record.
  const campaign = useCampaignDetail(campaignId, adType).data;
  if (!InsightPanel) return null;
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
