// Spend by shop within one currency group; pressing a shop narrows the page to it.
import { useTranslation } from 'react-i18next';
import { Panel } from '../../foundation/page';
import { formatMoney } from './formatters';
import { hasReports, type CurrencyGroup } from './grouping';

export function ShopContribution({
  group,
  locale,
  onSelectShop,
}: {
  group: CurrencyGroup;
  locale: string;
  onSelectShop: (id: string) => void;
}) {
  const { t } = useTranslation('dashboard');
  const total = group.totals.spend;
  const rows = [...group.accounts].sort((a, b) => (b.summary?.spend ?? 0) - (a.summary?.spend ?? 0));
  return (
    <Panel title={t('design.shopContribution')} note={t('design.spendShare')} className="dashboard-shops">
      <ul className="dashboard-shop-list">
        {rows.map((a) => {
          const reported = hasReports(a);
          const share = reported && total > 0 ? Math.min(100, (a.summary.spend / total) * 100) : null;
          return (
            <li key={a.accountId}>
              <button type="button" className="dashboard-shop-entry" onClick={() => onSelectShop(a.accountId)}>
                <span className="dashboard-shop-name">{a.accountName}</span>
                <span>{reported ? formatMoney(a.summary.spend, group.currency, locale) : '—'}</span>
                <small>
                  {t('design.sales')} {reported ? formatMoney(a.summary.sales, group.currency, locale) : '—'}
                </small>
                {share !== null && (
                  <span className="dashboard-share-bar" style={{ width: `${share}%` }} aria-hidden />
                )}
              </button>
            </li>
          );
        })}
      </ul>
    </Panel>
  );
}
