// "/stores": the brands and Store pages of the workspace scope's account and profile, brand logos
// and a lookup of the products on a Store page. Reads only.
import { Accordion, Stack, Tabs, Text } from '@mantine/core';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { storesApi } from '../../foundation/api/catalogue/stores';
import { PageFrame, PageHeading, Panel } from '../../foundation/page';
import { ScopeBar } from '../../foundation/scope';
import { useAdsScope } from '../../foundation/scope/AdsScopeProvider';
import { AsinLookup } from './AsinLookup';
import { BrandList } from './BrandList';
import { BrandLogosDialog } from './BrandLogosDialog';
import { StorePageList } from './StorePageList';
import '../accounts/styles';
import '@mantine/core/styles/Accordion.css';
import '@mantine/core/styles/Code.css';
import '@mantine/core/styles/Tabs.css';

export default function StoresPage() {
  const { t } = useTranslation('ui');
  const navigate = useNavigate();
  const client = useQueryClient();
  const { scope, isScopeReady, activeProfile, scopedPath } = useAdsScope();
  const accountId = scope.adAccountId;
  const profileId = scope.profileId;
  const [live, setLive] = useState(true);
  const [logosOf, setLogosOf] = useState<string | null>(null);
  const liveAccount = live && accountId ? accountId : null;

  // Another account or profile: the logo dialog belonged to the old one.
  useEffect(() => setLogosOf(null), [accountId, profileId]);

  const brands = useQuery({
    queryKey: ['ads-brands', profileId, liveAccount],
    queryFn: () => storesApi.brands(profileId, liveAccount),
    enabled: !!profileId,
  });
  const stores = useQuery({
    queryKey: ['ads-stores', profileId, accountId, live],
    queryFn: () => storesApi.list(profileId, liveAccount),
    enabled: !!profileId,
  });
  const toggleLive = () => setLive((v) => !v);
  const refreshStores = () => void client.invalidateQueries({ queryKey: ['ads-stores', profileId] });
  const marketplaceId = activeProfile?.marketplaceId ?? scope.marketplaceId ?? null;

  const needProfile = (key: string) => <Text size="sm">{t(key)}</Text>;
  const storeList = profileId ? (
    <StorePageList
      stores={stores}
      live={live}
      canGoLive={!!accountId}
      onToggleLive={toggleLive}
      onRefresh={refreshStores}
    />
  ) : (
    needProfile('select_a_profile_above_to_view_stores')
  );
  return (
    <PageFrame code="C08" data-testid="stores-page">
      <PageHeading title={t('brand_stores')}>
        <Text size="sm" c="dimmed">
          {t('browse_authorized_brands_and_store_resources_to_check_ad_landing_pages')}
        </Text>
      </PageHeading>
      <ScopeBar showReportingFilters={false} onConnect={() => navigate(scopedPath('/ad-accounts'))} />
      {!isScopeReady ? (
        <Text size="sm">{t('select_an_ad_account_and_marketplace_to_view_store_resources')}</Text>
      ) : (
        <Panel>
          <Tabs defaultValue="brands" aria-label={t('brand_store_views')}>
            <Tabs.List>
              <Tabs.Tab value="brands">{t('brands_and_stores')}</Tabs.Tab>
              <Tabs.Tab value="pages">{t('store_pages')}</Tabs.Tab>
            </Tabs.List>
            <Tabs.Panel value="brands" pt="sm">
              <Stack gap="lg">
                {profileId ? (
                  <BrandList
                    brands={brands}
                    live={live}
                    canGoLive={!!accountId}
                    onToggleLive={toggleLive}
                    onViewAssets={setLogosOf}
                  />
                ) : (
                  needProfile('select_a_profile_above_to_view_brands')
                )}
                {storeList}
              </Stack>
            </Tabs.Panel>
            <Tabs.Panel value="pages" pt="sm">
              <Stack gap="lg">
                {storeList}
                <Accordion variant="contained">
                  <Accordion.Item value="lookup">
                    <Accordion.Control>{t('check_landing_page_products')}</Accordion.Control>
                    <Accordion.Panel>
                      <AsinLookup accountId={accountId} marketplaceId={marketplaceId} />
                    </Accordion.Panel>
                  </Accordion.Item>
                </Accordion>
              </Stack>
            </Tabs.Panel>
          </Tabs>
        </Panel>
      )}
      {logosOf !== null && (
        <BrandLogosDialog
          brandEntityId={logosOf}
          accountId={accountId}
          onClose={() => setLogosOf(null)}
          onManage={() => navigate(scopedPath('/creatives'))}
        />
      )}
    </PageFrame>
  );
}
