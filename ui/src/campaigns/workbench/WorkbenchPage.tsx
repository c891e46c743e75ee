// The management page of one ad type: heading with the wizard launcher, the scope bar, the type
// tabs, and once the scope is ready the view tabs (the chosen view is kept in the "view" query).
import { Loader, Tabs } from '@mantine/core';
import { Suspense, type ComponentType } from 'react';
import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate } from 'react-router';
import { PageHeading } from '../../foundation/page';
import { ScopeBar, useAdsScope, WorkbenchReadiness } from '../../foundation/scope';
import { fixedAttributionFor } from '../../foundation/scope/scopeModel';
import { selectedView, viewComponent, viewsOf } from './viewRegistry';
import type { AdType } from './views/types';
import '@mantine/core/styles/Tabs.css';
import '@mantine/core/styles/Loader.css';
import './workbench.css';

const AD_TYPES: AdType[] = ['sp', 'sb', 'sd'];

// The creation wizard's launcher, when its module exists.
type LauncherModule = { default: ComponentType<{ adType: AdType }> };
const launcherModules = import.meta.glob<LauncherModule>('../wizard/WizardLauncher.tsx', {
  eager: true,
});
const WizardLauncher = Object.values(launcherModules)[0]?.default ?? null;

export default function WorkbenchPage({ adType }: { adType: AdType }) {
  const { t } = useTranslation('workbench');
  const { t: tc } = useTranslation('campaign');
  const { isScopeReady, scopedPath } = useAdsScope();
  const navigate = useNavigate();
  const location = useLocation();
  const query = new URLSearchParams(location.search);
  const view = selectedView(adType, query.get('view'));
  const views = viewsOf(adType);
  const toAccounts = () => navigate(scopedPath('/ad-accounts'));

  const chooseView = (key: string | null) => {
    if (!key) return;
    const next = new URLSearchParams(location.search);
    next.set('view', key);
    navigate({ pathname: location.pathname, search: `?${next.toString()}` });
  };

  const View = viewComponent(view);

  return (
    <div className="talvex-workbench" data-ad-type={adType}>
      <PageHeading
        eyebrow={t('management')}
        title={t(`types.${adType}`)}
        actions={WizardLauncher ? <WizardLauncher adType={adType} /> : undefined}
      />
      <ScopeBar onConnect={toAccounts} fixedAttributionWindow={fixedAttributionFor(adType)} />
      <Tabs
        value={adType}
        onChange={(v) => v && v !== adType && navigate(scopedPath(`/${v}`))}
        className="talvex-type-tabs"
      >
        <Tabs.List aria-label={t('type')}>
          {AD_TYPES.map((type) => (
            <Tabs.Tab key={type} value={type}>
              {type.toUpperCase()}
            </Tabs.Tab>
          ))}
        </Tabs.List>
      </Tabs>
      <WorkbenchReadiness onConnect={toAccounts}>
        {isScopeReady && (
          <>
            <Tabs value={view} onChange={chooseView} className="talvex-view-tabs">
              <Tabs.List aria-label={t('entities')}>
                {views.map((v) => (
                  <Tabs.Tab key={v.key} value={v.key}>
                    {tc(v.labelKey)}
                  </Tabs.Tab>
                ))}
              </Tabs.List>
            </Tabs>
            <div className="talvex-view-panel" role="tabpanel" data-view={view}>
              {View && (
                <Suspense fallback={<Loader size="sm" />}>
                  <View key={view} adType={adType} />
                </Suspense>
              )}
            </div>
          </>
        )}
      </WorkbenchReadiness>
    </div>
  );
}
