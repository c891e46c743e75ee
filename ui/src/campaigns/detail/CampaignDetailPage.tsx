// One campaign of the scope's account: header with pause/resume and edit, key figures, the daily
// chart, and tabs for what it holds. Tabs owned by other areas load as slots.
import { Alert, Button, Loader, Skeleton, Stack, Tabs } from '@mantine/core';
import { Suspense, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate, useParams } from 'react-router';
import { useAccess } from '../../foundation/access';
import { ScopeBar, useAdsScope } from '../../foundation/scope';
import { fixedAttributionFor } from '../../foundation/scope/scopeModel';
import { adTypeOfPath, type AdType } from '../shared/adType';
import { DetailHeader } from './DetailHeader';
import { EditCampaignDialog } from './EditCampaignDialog';
import { KeyFigures } from './KeyFigures';
import { useCampaignChart, useCampaignDetail } from './queries';
import { slotComponent, type SlotKey } from './slotRegistry';
import { AdGroupsTab } from './tabs/AdGroupsTab';
import { PlacementsTab } from './tabs/PlacementsTab';
import { ResourceTab } from './tabs/ResourceTab';
import { SettingsTab } from './tabs/SettingsTab';
import { TrendChart } from './TrendChart';
import '@mantine/core/styles/Tabs.css';
import '@mantine/core/styles/Skeleton.css';
import './detail.css';

type TabKey =
  | 'adGroups'
  | 'products'
  | 'targeting'
  | 'negative'
  | 'searchTerms'
  | 'placements'
  | 'settings'
  | 'rules'
  | 'logs'
  | 'ai';

/** Tab keys and their labels: keys with a dot from `campaignDetail`, the others from `ui`. */
const TABS: [TabKey, string][] = [
  ['adGroups', 'tabs.adGroups'],
  ['products', 'products'],
  ['targeting', 'targets'],
  ['negative', 'negative_targets'],
  ['searchTerms', 'search_terms'],
  ['placements', 'tabs.placements'],
  ['settings', 'tabs.settings'],
  ['rules', 'rules'],
  ['logs', 'logs'],
  ['ai', 'tabs.ai'],
];

export default function CampaignDetailPage({ adType: routeType }: { adType?: AdType }) {
  const location = useLocation();
  const adType = routeType ?? adTypeOfPath(location.pathname);
  const { id = '' } = useParams();
  const { t } = useTranslation('campaignDetail');
  const { t: tu } = useTranslation('ui');
  const navigate = useNavigate();
  const access = useAccess();
  const { scope, isScopeReady, isLoadingAccounts, scopedPath } = useAdsScope();
  const canManage = access.has('ads:campaign:manage');

  const detail = useCampaignDetail(id, adType);
  const campaign = detail.data ?? null;
  const chart = useCampaignChart(id, adType, campaign !== null);
  const [editing, setEditing] = useState(0);
  const [tab, setTab] = useState<TabKey>('adGroups');

  const back = () => navigate(scopedPath(`/${adType}`));
  const toAccounts = () => navigate(scopedPath('/ad-accounts'));
  const scopeBar = (
    <ScopeBar onConnect={toAccounts} fixedAttributionWindow={fixedAttributionFor(adType)} />
  );

  const settling = !isScopeReady && isLoadingAccounts;
  if (!settling && (!isScopeReady || detail.isError || (detail.isSuccess && campaign === null))) {
    const message = !isScopeReady
      ? t('empty.selectScope')
      : detail.isError
        ? t('empty.loadFailed')
        : t('empty.notFound');
    return (
      <Stack gap="sm" className="talvex-detail">
        <div>
          <Button variant="subtle" onClick={back}>
            {t('aria.back')}
          </Button>
        </div>
        {scopeBar}
        <Alert color={detail.isError ? 'red' : 'gray'} variant="light" role="alert">
          {message}
          {detail.isError && (
            <div>
              <Button size="xs" mt="xs" variant="light" onClick={() => void detail.refetch()}>
                {t('empty.retry')}
              </Button>
            </div>
          )}
        </Alert>
      </Stack>
    );
  }

  if (!campaign)
    return (
      <Stack gap="sm" className="talvex-detail" aria-busy>
        <Skeleton h={48} />
        <Skeleton h={90} />
        <Skeleton h={260} />
      </Stack>
    );

  const currency = campaign.currencyCode ?? scope.currency;
  const reload = () => void detail.refetch();
  const accountId = scope.adAccountId ?? String(campaign.adAccountId);
  const slotProps = { campaignId: campaign.id, adType, accountId };

  const slotOr = (key: SlotKey, builtIn: ReactNode = null) => {
    const Slot = slotComponent(key);
    if (!Slot) return builtIn;
    return (
      <Suspense fallback={<Loader size="sm" />}>
        <Slot {...slotProps} />
      </Suspense>
    );
  };

  const panel = (key: TabKey): ReactNode => {
    switch (key) {
      case 'adGroups':
        return <AdGroupsTab campaignId={campaign.id} adType={adType} />;
      case 'products':
      case 'targeting':
      case 'negative':
        return <ResourceTab key={key} campaignId={campaign.id} adType={adType} kind={key} />;
      case 'placements':
        return slotOr('placements', <PlacementsTab campaignId={campaign.id} adType={adType} />);
      case 'rules':
        return slotOr(
          'rules',
          <ResourceTab campaignId={campaign.id} adType={adType} kind="rules" />,
        );
      case 'settings':
        return <SettingsTab campaign={campaign} />;
      default:
        return slotOr(key);
    }
  };

  return (
    <Stack gap="md" className="talvex-detail" data-campaign-id={campaign.id}>
      <DetailHeader
        campaign={campaign}
        adType={adType}
        currency={currency}
        canManage={canManage}
        onBack={back}
        onEdit={() => setEditing((n) => n + 1)}
        reload={reload}
      />
      {scopeBar}
      <KeyFigures metrics={campaign.metrics} currency={currency} />
      <TrendChart points={chart.isError ? null : (chart.data ?? null)} />
      <Tabs value={tab} onChange={(v) => v && setTab(v as TabKey)} keepMounted={false}>
        <Tabs.List aria-label={`${adType}-campaign-detail`}>
          {TABS.map(([key, label]) => (
            <Tabs.Tab key={key} value={key}>
              {label.includes('.') ? t(label) : tu(label)}
            </Tabs.Tab>
          ))}
        </Tabs.List>
        {TABS.map(([key]) => (
          <Tabs.Panel key={key} value={key} pt="sm">
            {tab === key ? panel(key) : null}
          </Tabs.Panel>
        ))}
      </Tabs>
      {editing > 0 && (
        <EditCampaignDialog
          key={`${editing}:${campaign.updatedAt}`}
          campaign={campaign}
          onClose={() => setEditing(0)}
          onSaved={reload}
        />
      )}
    </Stack>
  );
}
