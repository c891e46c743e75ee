// The campaign detail's search terms: the campaign is their fixed source.
import type { CampaignDetailSlotProps } from '../../slotRegistry';
import { SearchTermsView } from '../../../../optimization/search-terms/SearchTermsView';

export default function SearchTermsSlot({ campaignId }: CampaignDetailSlotProps) {
  return <SearchTermsView fixedCampaignId={campaignId} />;
}
