// "/business": a prepared view opened from a sibling program's business dashboard. It explains
// where the user came from and what the parameters mean before showing the ad data.
import { Alert, Box, List, Loader, Paper, Stack, Text, Title } from '@mantine/core';
import { Suspense, useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { useSearchParams } from 'react-router';
import { PAGE_MODULES, pageComponent } from '../routes/routeTable';
import { useAdsScope } from '../scope/AdsScopeProvider';
import { BUSINESS_PARAMS, isBusinessView, isCalendarDate, type BusinessView } from './businessLink';
import { mapSourceAccount } from './sourceAccount';
import '@mantine/core/styles/Paper.css';
import '@mantine/core/styles/Stack.css';
import '@mantine/core/styles/Text.css';
import '@mantine/core/styles/Title.css';
import '@mantine/core/styles/List.css';
import '@mantine/core/styles/Loader.css';
import '@mantine/core/styles/CloseButton.css';
import '@mantine/core/styles/Alert.css';

const EXPLANATION: Record<BusinessView, string> = {
  accounts: 'this_is_enterprise_ad_account_management_the_source_store_marketplace_product_dates_a',
  reports: 'maps_the_source_store_and_marketplace_to_active_ad_accounts_you_can_access_asin_sku_l',
  overview: 'shows_ad_totals_for_all_authorized_accounts_you_can_access_using_the_selected_dates_s',
};

/** Label keys of the `ui` namespace (ASIN and SKU are written as they are). */
const LABELS: Record<(typeof BUSINESS_PARAMS)[number], string | null> = {
  shopId: 'store',
  marketplace: 'marketplace',
  marketplaceId: 'marketplace_id',
  asin: null,
  sku: null,
  from: 'start',
  to: 'end',
  timezone: 'time_zone',
  dateBasis: 'date_basis',
  currency: 'source_currency',
};

/** Whether the query names a known view with usable dates. */
export function isValidBusinessQuery(query: URLSearchParams): boolean {
  if (!isBusinessView(query.get('view'))) return false;
  for (const name of ['from', 'to']) {
    const value = query.get(name);
    if (value !== null && !isCalendarDate(value)) return false;
  }
  return true;
}

function Embedded({ module, props }: { module: string; props?: Record<string, unknown> }) {
  const Page = pageComponent(module);
  if (!Page) return null;
  return (
    <Suspense fallback={null}>
      <Page {...props} />
    </Suspense>
  );
}

function ReportsView({ query }: { query: URLSearchParams }) {
  const { t } = useTranslation('ui');
  const scope = useAdsScope();
  const mapping = scope.isLoadingAccounts ? null : mapSourceAccount(query, scope.accounts);
  const account = mapping && 'account' in mapping ? mapping.account : null;
  const wantedAccount = account ? String(account.id) : null;
  const wantedProfile = account ? String(account.profileId) : null;
  const agrees =
    !!account &&
    String(scope.scope.adAccountId ?? '') === wantedAccount &&
    String(scope.scope.profileId ?? '') === wantedProfile;
  const { setScope } = scope;

  useEffect(() => {
    if (account && !agrees && !scope.scopeError) {
      setScope({ adAccountId: wantedAccount, profileId: wantedProfile });
    }
  }, [account, agrees, scope.scopeError, setScope, wantedAccount, wantedProfile]);

  if (scope.isLoadingAccounts || !mapping) {
    return (
      <Text c="dimmed" data-testid="business-checking">
        <Loader size="xs" mr={8} />
        {t('checking_source_account_permissions')}
      </Text>
    );
  }
  if ('error' in mapping || scope.scopeError) {
    return (
      <Alert color="red" data-testid="business-mapping-error">
        {'error' in mapping
          ? mapping.error
          : t('account_permission_or_marketplace_validation_failed_ad_data_was_not_loaded')}
      </Alert>
    );
  }
  if (!agrees) {
    return <Text c="dimmed">{t('applying_the_verified_ad_scope')}</Text>;
  }
  return (
    <Embedded
      key={`${wantedAccount}|${query.get('asin') ?? ''}|${query.get('sku') ?? ''}`}
      module={PAGE_MODULES.reports}
      props={{ adType: 'sp', asin: query.get('asin'), sku: query.get('sku') }}
    />
  );
}

export function BusinessEntryPage() {
  const { t } = useTranslation('ui');
  const [query] = useSearchParams();
  const search = query.toString();

  if (!isValidBusinessQuery(query)) {
    return (
      <Alert color="red" data-testid="business-invalid">
        {t('invalid_business_view_or_dates_ad_data_was_not_loaded')}
      </Alert>
    );
  }
  const view = query.get('view') as BusinessView;
  const present = BUSINESS_PARAMS.filter((name) => query.get(name));

  return (
    <Stack gap="md" data-testid="business-entry" data-view={view}>
      <Paper withBorder p="md" radius="md" className="talvex-business-note">
        <Title order={5} mb={6}>
          {t('from_business_dashboard_check_the_current_scope')}
        </Title>
        <Text fz="sm" mb={present.length ? 8 : 0}>
          {t(EXPLANATION[view])}
        </Text>
        {present.length > 0 && (
          <List size="sm" spacing={2}>
            {present.map((name) => {
              const label = LABELS[name];
              return (
                <List.Item key={name}>
                  {label ? t(label) : name.toUpperCase()}
                  {'：'}
                  {query.get(name)}
                </List.Item>
              );
            })}
          </List>
        )}
      </Paper>
      <Box>
        {view === 'accounts' && <Embedded key={search} module={PAGE_MODULES.accounts} />}
        {view === 'overview' && <Embedded key={search} module={PAGE_MODULES.dashboard} />}
        {view === 'reports' && <ReportsView query={query} />}
      </Box>
    </Stack>
  );
}

export default BusinessEntryPage;
