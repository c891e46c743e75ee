// The search-term page: heading, scope bar and the account's search terms.
import { useTranslation } from 'react-i18next';
import { PageFrame, PageHeading } from '../../foundation/page';
import { ScopeBar } from '../../foundation/scope';
import { SearchTermsView } from './SearchTermsView';

export default function SearchTermsPage() {
  const { t } = useTranslation('searchterm');
  return (
    <PageFrame data-testid="search-terms-page">
      <PageHeading title={t('search_term_optimization')} />
      <ScopeBar />
      <SearchTermsView />
    </PageFrame>
  );
}
