// The campaign view's columns: name with its link to the detail, state, budget (editable in place
// for managers), the figures and the ACoS and ROAS chips. Money is in the account's currency.
import { Group } from '@mantine/core';
import type { TFunction } from 'i18next';
import { Link } from 'react-router';
import type { ReconciledItem } from '../../../../foundation/api/catalogue/campaigns';
import { campaignsApi } from '../../../../foundation/api/catalogue/campaigns';
import { formatCount, formatRatio } from '../../../../foundation/i18n/format';
import type { ColumnConfig } from '../../../../foundation/table';
import { parseBudgetEntry } from '../../../shared/budgetEntry';
import { AcosChip, RoasChip, StateChip } from '../../../shared/chips';
import { currencyDecimals, formatBudget, formatMoneyIn } from '../../../shared/money';
import { UnconfirmedChip } from '../../../shared/UnconfirmedChip';
import type { AdType } from '../types';
import { isArchived, type CampaignRow } from './campaignRows';

export interface ColumnContext {
  t: TFunction<'campaign'>;
  adType: AdType;
  /** The current query string with its "?", carried to the detail link. */
  search: string;
  currency: string | null;
  canManage: boolean;
  check?: (ids: string[]) => Promise<ReconciledItem[]>;
  reload: () => Promise<void>;
}

/** The inline budget: only a valid amount in the currency's precision is sent. */
export async function saveInlineBudget(
  row: CampaignRow,
  text: string,
  currency: string | null,
  invalidMessage: string,
): Promise<void> {
  const amount = parseBudgetEntry(text.trim(), currencyDecimals(row.currencyCode ?? currency));
  if (amount === null) throw new Error(invalidMessage);
  await campaignsApi.update(row.id, { budgetAmount: amount });
}

export function campaignColumns(x: ColumnContext): ColumnConfig<CampaignRow>[] {
  const { t } = x;
  const cur = (r: CampaignRow) => r.currencyCode ?? x.currency;
  return [
    {
      key: 'name',
      label: t('fields.name'),
      render: (r) => (
        <Group gap={6} wrap="nowrap">
          <Link to={`/${x.adType}/campaigns/${encodeURIComponent(r.id)}${x.search}`}>
            {r.campaignName}
          </Link>
          {r.unconfirmedChange && (
            <UnconfirmedChip
              id={r.id}
              name={r.campaignName}
              check={x.check}
              onChecked={() => void x.reload()}
            />
          )}
        </Group>
      ),
    },
    { key: 'state', label: t('fields.state'), render: (r) => <StateChip status={r.status} /> },
    {
      key: 'dailyBudget',
      label: t('fields.dailyBudget'),
      render: (r) => formatBudget(r.budgetAmount, cur(r)),
      ...(x.canManage
        ? {
            editable: {
              kind: 'number',
              getValue: (r: CampaignRow) => r.budgetAmount ?? '',
              isDisabled: (r: CampaignRow) => isArchived(r),
              onSave: (r: CampaignRow, text: string) =>
                saveInlineBudget(
                  r,
                  text,
                  x.currency,
                  t('budgetEntry.invalid', { decimals: currencyDecimals(cur(r)) }),
                ),
            },
          }
        : {}),
    },
    {
      key: 'impressions',
      label: t('metrics.impressions'),
      render: (r) => formatCount(r.impressions),
    },
    { key: 'clicks', label: t('metrics.clicks'), render: (r) => formatCount(r.clicks) },
    { key: 'ctr', label: t('metrics.ctr'), render: (r) => formatRatio(r.ctr) },
    { key: 'spend', label: t('metrics.spend'), render: (r) => formatMoneyIn(r.spend, cur(r)) },
    { key: 'sales', label: t('metrics.sales'), render: (r) => formatMoneyIn(r.sales, cur(r)) },
    { key: 'acos', label: t('metrics.acos'), render: (r) => <AcosChip value={r.acos} /> },
    { key: 'roas', label: t('metrics.roas'), render: (r) => <RoasChip value={r.roas} /> },
  ];
}
