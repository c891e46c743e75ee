// The campaign's settings as Amazon holds them.
import { useTranslation } from 'react-i18next';
import type { Campaign } from '../../../foundation/api/catalogue/campaigns';
import { MISSING } from '../../../foundation/i18n/format';

export function SettingsTab({ campaign }: { campaign: Campaign }) {
  const { t } = useTranslation('campaignDetail');
  const or = (v: string | null | undefined, fallback: string) => (v ? v : fallback);
  const items: [string, string][] = [
    ['settings.campaignType', or(campaign.campaignType, MISSING)],
    ['settings.platformCampaignId', or(campaign.platformCampaignId, MISSING)],
    ['settings.targetingType', or(campaign.targetingType, t('settings.notSet'))],
    ['settings.biddingStrategy', or(campaign.biddingStrategy, t('settings.notSet'))],
    ['settings.startDate', or(campaign.startDate, MISSING)],
    ['settings.endDate', or(campaign.endDate, MISSING)],
  ];
  return (
    <dl className="talvex-settings">
      {items.map(([key, value]) => (
        <div key={key}>
          <dt>{t(key)}</dt>
          <dd>{value}</dd>
        </div>
      ))}
    </dl>
  );
}
