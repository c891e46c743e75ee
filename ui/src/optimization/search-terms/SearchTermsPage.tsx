// The search-term page: heading, scope bar and the account's search terms. Other pages embed it
// through the route table's module (`embedded`): without heading and scope bar, limited to one
// campaign type or one fixed source campaign.
import { useTranslation } from 'react-i18next';
import { PageFrame, PageHeading } from '../../foundation/page';
import { ScopeBar } from '../../foundation/scope';
import { SearchTermsView, type SearchTermsViewProps } from './SearchTermsView';

export interface SearchTermsPageProps extends SearchTermsViewProps {
  embedded?: boolean;
}

export default function SearchTermsPage({ embedded = false, ...view }: SearchTermsPageProps) {
  const { t } = useTranslation('searchterm');
  if (embedded) return <SearchTermsView {...view} />;
  return (
    <PageFrame data-testid="search-terms-page">
      <PageHeading title={t('search_term_optimization')} />
      <ScopeBar />
      <SearchTermsView {...view} />
    </PageFrame>
  );
}
