// The AI drawer of a currency group: one of its campaigns to review, analysed with the page's
// period and the campaign's own account.
import { lazy, Suspense, useState } from 'react';
import { Drawer, Select } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import type { CurrencyGroup } from './grouping';
import type { DashboardState } from './period';
import '@mantine/core/styles/Drawer.css';
import '@mantine/core/styles/ModalBase.css';
import '@mantine/core/styles/Overlay.css';

const InsightPanel = lazy(() => import('../insights/InsightPanel'));

export function AnalysisDrawer({
  group,
  state,
  opened,
  onClose,
}: {
  group: CurrencyGroup;
  state: DashboardState;
  opened: boolean;
  onClose: () => void;
}) {
  const { t } = useTranslation('dashboard');
  const key = (c: { accountId: string; campaignId: string }) => `${c.accountId}:${c.campaignId}`;
  const [chosen, setChosen] = useState<string | null>(null);
  const campaign = group.campaigns.find((c) => key(c) === chosen) ?? group.campaigns[0];
  return (
    <Drawer opened={opened} onClose={onClose} position="right" size="lg" title={t('design.ai')}>
      {campaign && (
        <>
          <Select
            size="xs"
            mb="sm"
            label={t('design.chooseCampaign')}
            data={group.campaigns.map((c) => ({ value: key(c), label: `${c.accountName} · ${c.campaignName ?? c.campaignId}` }))}
            value={key(campaign)}
            allowDeselect={false}
            onChange={(v) => setChosen(v)}
          />
          <Suspense fallback={null}>
            <InsightPanel
              campaignId={campaign.campaignId}
              campaignName={campaign.campaignName ?? undefined}
              scope={{
                adAccountId: campaign.accountId,
                profileId: campaign.profileId,
                from: state.from,
                to: state.to,
                attributionWindow: state.attributionWindow,
                currency: group.currency,
              }}
            />
          </Suspense>
        </>
      )}
    </Drawer>
  );
}
