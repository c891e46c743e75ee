// The search terms of the workbench's campaign list, limited to its campaign type. The view is the
// search-term page's module, embedded through the route table.
import { Suspense } from 'react';
import { useTranslation } from 'react-i18next';
import { DataNote } from '../../../../foundation/page';
import { PAGE_MODULES, pageComponent } from '../../../../foundation/routes/routeTable';
import type { WorkbenchViewProps } from '../types';

const SearchTerms = pageComponent(PAGE_MODULES.searchTerms);

export default function SearchTermsWorkbenchView({ adType }: WorkbenchViewProps) {
  const { t } = useTranslation('searchterm');
  if (adType === 'sd') return <DataNote>{t('no_search_terms_for_display')}</DataNote>;
  if (!SearchTerms) return null;
  return (
    <Suspense fallback={null}>
      <SearchTerms
        embedded
        campaignType={adType === 'sp' ? 'sponsoredProducts' : 'sponsoredBrands'}
      />
    </Suspense>
  );
}
