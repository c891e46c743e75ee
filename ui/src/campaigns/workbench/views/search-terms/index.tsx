// The search terms of the workbench's campaign list, limited to its campaign type.
import { useTranslation } from 'react-i18next';
import { DataNote } from '../../../../foundation/page';
import { SearchTermsView } from '../../../../optimization/search-terms/SearchTermsView';
import type { WorkbenchViewProps } from '../types';

export default function SearchTermsWorkbenchView({ adType }: WorkbenchViewProps) {
  const { t } = useTranslation('searchterm');
  if (adType === 'sd') return <DataNote>{t('no_search_terms_for_display')}</DataNote>;
  return (
    <SearchTermsView campaignType={adType === 'sp' ? 'sponsoredProducts' : 'sponsoredBrands'} />
  );
}
