// The campaign detail's placements tab: the same view as the placements page for this campaign.
import { Alert } from '@mantine/core';
import { useState } from 'react';
import { CampaignPlacements } from '../../../placements/CampaignPlacements';

export interface PlacementsSlotProps {
  campaignId: string;
  adType: 'sp' | 'sb' | 'sd';
  accountId: string;
}

export default function PlacementsSlot({ campaignId, adType, accountId }: PlacementsSlotProps) {
  const [status, setStatus] = useState<string | null>(null);
  return (
    <>
      {status && <Alert mb="sm">{status}</Alert>}
      <CampaignPlacements
        key={`${accountId}|${campaignId}`}
        campaignId={campaignId}
        accountId={accountId}
        adjustable={adType === 'sp'}
        onStatus={setStatus}
      />
    </>
  );
}
