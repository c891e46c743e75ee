// The budget evidence of one campaign, with what to do next and a way to the campaign.
import { Alert, Button, Drawer } from '@mantine/core';
import { useNavigate } from 'react-router';
import { useTranslation } from 'react-i18next';
import type { BudgetAccount, BudgetRow } from '../../../foundation/api/catalogue/monitoring';
import { DataNote } from '../../../foundation/page';
import { formatMoney } from '../formatters';
import { knownIssue } from './budgetModel';
import { formatShortTime } from './todayModel';
import '@mantine/core/styles/Drawer.css';
import '@mantine/core/styles/ModalBase.css';
import '@mantine/core/styles/Overlay.css';

export function EvidenceDrawer({
  shop,
  row,
  onClose,
}: {
  shop: BudgetAccount | null;
  row: BudgetRow | null;
  onClose: () => void;
}) {
  const { t, i18n } = useTranslation('dashboard');
  const locale = i18n.language || 'en-US';
  const navigate = useNavigate();
  const open = Boolean(shop && row);
  const time = (v: string | null | undefined) => formatShortTime(v ?? null, shop?.timezone ?? null, locale);
  return (
    <Drawer opened={open} onClose={onClose} position="right" title={t('monitor.evidenceTitle')}>
      {shop && row && (
        <div className="evidence-drawer">
          <h3>{row.campaignName}</h3>
          {knownIssue(row) && <p>{t(`monitor.issues.${row.deliveryIssue}`)}</p>}
          {row.delivery?.servingStatus && (
            <p title={row.delivery.servingStatus}>{t('monitor.platformObserved', { time: time(row.delivery.observedAt) })}</p>
          )}
          <p>
            {shop.shopName} · {row.adType.toUpperCase()}
          </p>
          <dl>
            <dt>{t('monitor.budget')}</dt>
            <dd>{formatMoney(row.budget, shop.currency, locale, true)}</dd>
            <dt>{t('monitor.usage')}</dt>
            <dd>{row.usagePercent === null ? '—' : `${row.usagePercent.toFixed(1)}%`}</dd>
            <dt>{t('monitor.evaluatedAt')}</dt>
            <dd>{time(row.evaluatedAt)}</dd>
            <dt>{t('monitor.collectedAt')}</dt>
            <dd>{time(shop.receivedAt)}</dd>
            <dt>{t('monitor.timezone')}</dt>
            <dd>{shop.timezone ?? '—'}</dd>
          </dl>
          <DataNote>{t('monitor.budgetNote')}</DataNote>
          <h4>{t('monitor.nextStep')}</h4>
          {knownIssue(row) && <p>{t(`monitor.actions.${row.deliveryIssue}`)}</p>}
          {row.freshness !== 'fresh' ? (
            <p>{t('monitor.waitForEvidence')}</p>
          ) : (
            !knownIssue(row) && <p>{t('monitor.reviewBeforeAction')}</p>
          )}
          <Alert color="yellow" variant="light">
            {t('monitor.historyMissing')}
          </Alert>
          <Button
            mt="md"
            onClick={() => navigate(`/${row.adType}/campaigns/${encodeURIComponent(row.localId)}?adAccountId=${encodeURIComponent(shop.accountId)}`)}
          >
            {t('monitor.openCampaign')}
          </Button>
        </div>
      )}
    </Drawer>
  );
}
