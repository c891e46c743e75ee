// The campaign detail's search terms: the campaign is their fixed source. The view is the
// search-term page's module, embedded through the route table.
import { Suspense } from 'react';
import { PAGE_MODULES, pageComponent } from '../../../../foundation/routes/routeTable';
import type { CampaignDetailSlotProps } from '../../slotRegistry';

const SearchTerms = pageComponent(PAGE_MODULES.searchTerms);

export default function SearchTermsSlot({ campaignId }: CampaignDetailSlotProps) {
  if (!SearchTerms) return null;
  return (
    <Suspense fallback={null}>
      <SearchTerms embedded fixedCampaignId={campaignId} />
    </Suspense>
  );
}
