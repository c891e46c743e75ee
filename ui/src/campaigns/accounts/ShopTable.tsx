// The shop table: one row per shop with its authorization state, report cells and actions.
import { Badge, Button, Group, Stack, Table, Text, Tooltip } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import type { ShopRow } from './shopRows';
import { ReportCells } from './ReportCells';

export interface RowActionState {
  /** Shop of the open (non-terminal) attempt, or null. */
  openShopId: string | null;
  busy: boolean;
  busyShop: string | null;
  configured: boolean;
  disconnecting: boolean;
  canReadReports: boolean;
}

export interface RowHandlers {
  onAuthorize: (row: ShopRow, mode: 'seller' | 'manual') => void;
  onProgress: () => void;
  onDisconnect: (row: ShopRow) => void;
  onDetails: (row: ShopRow) => void;
}

/** Why the authorize buttons of a row are disabled, or null when they are not. */
export function authorizeBlock(row: ShopRow, s: RowActionState): string | null {
  if (!row.shop.sellerId) return 'disabledReason.missingSellerId';
  if (!s.configured) return 'disabledReason.unconfigured';
  if (s.openShopId !== null || s.busy) return 'disabledReason.attemptOpen';
  return null;
}

function AccessChip({ row }: { row: ShopRow }) {
  const { t } = useTranslation('authz');
  if (row.connected) return <Badge color="teal" variant="light">{t('list.connected')}</Badge>;
  if (row.account) return <Badge color="yellow" variant="light">{t('list.reauth')}</Badge>;
  return <Badge color="gray" variant="light">{t('list.pending')}</Badge>;
}

function Actions({ row, state, on }: { row: ShopRow; state: RowActionState; on: RowHandlers }) {
  const { t } = useTranslation('authz');
  const own = state.openShopId === row.shop.id;
  const block = authorizeBlock(row, state);
  const mode = row.shop.browserProfileId ? 'seller' : 'manual';
  return (
    <Stack gap={4}>
      <Group gap={6} wrap="wrap">
        {own ? (
          <Button size="xs" onClick={on.onProgress}>
            {t('list.progress')}
          </Button>
        ) : (
          <>
            <Tooltip label={block ? t(block) : ''} disabled={!block}>
              <span>
                <Button
                  size="xs"
                  data-testid="shop-authorize"
                  disabled={!!block}
                  loading={state.busy && state.busyShop === row.shop.id}
                  onClick={() => on.onAuthorize(row, mode)}
                >
                  {t(row.connected ? 'list.reauthorize' : 'list.authorize')}
                </Button>
              </span>
            </Tooltip>
            <Tooltip label={block ? t(block) : ''} disabled={!block}>
              <span>
                <Button size="xs" variant="default" disabled={!!block} onClick={() => on.onAuthorize(row, 'manual')}>
                  {t('list.otherBrowser')}
                </Button>
              </span>
            </Tooltip>
          </>
        )}
        {row.account && (
          <>
            <Button
              size="xs"
              color="red"
              variant="light"
              disabled={state.openShopId !== null || state.busy || state.disconnecting}
              onClick={() => on.onDisconnect(row)}
            >
              {t('list.disconnect')}
            </Button>
            <Button size="xs" variant="subtle" onClick={() => on.onDetails(row)}>
              {t('list.details')}
            </Button>
          </>
        )}
      </Group>
      {!row.shop.sellerId && (
        <Text size="xs" c="dimmed">
          {t('list.missingSellerId')}
        </Text>
      )}
    </Stack>
  );
}

export function ShopTable({ rows, state, on }: { rows: ShopRow[]; state: RowActionState; on: RowHandlers }) {
  const { t } = useTranslation('authz');
  return (
    <Table aria-label={t('list.table')} verticalSpacing="xs" data-testid="shop-table">
      <Table.Thead>
        <Table.Tr>
          <Table.Th>{t('list.shop')}</Table.Th>
          <Table.Th>{t('list.site')}</Table.Th>
          <Table.Th>{t('list.browser')}</Table.Th>
          <Table.Th>{t('list.authorization')}</Table.Th>
          <Table.Th>Profile</Table.Th>
          <Table.Th>{t('reportState.statusColumn')}</Table.Th>
          <Table.Th>{t('reportState.timeColumn')}</Table.Th>
          <Table.Th>{t('list.actions')}</Table.Th>
        </Table.Tr>
      </Table.Thead>
      <Table.Tbody>
        {rows.map((row) => (
          <Table.Tr key={row.shop.id} data-shop={row.shop.shopName}>
            <Table.Td>
              <Text fw={700} size="sm">
                {row.shop.shopName}
              </Text>
              <Text ff="monospace" size="xs" c="dimmed">
                {row.shop.sellerId || '—'}
              </Text>
            </Table.Td>
            <Table.Td>{row.site}</Table.Td>
            <Table.Td>{t(row.shop.browserProfileId ? 'list.bound' : 'list.unbound')}</Table.Td>
            <Table.Td>
              <AccessChip row={row} />
            </Table.Td>
            <Table.Td>
              <Text ff="monospace" size="xs">
                {row.account?.profileId ? String(row.account.profileId) : '—'}
              </Text>
            </Table.Td>
            <ReportCells account={row.account} canRead={state.canReadReports} />
            <Table.Td>
              <Actions row={row} state={state} on={on} />
            </Table.Td>
          </Table.Tr>
        ))}
      </Table.Tbody>
    </Table>
  );
}
