// The campaign detail's rules tab: the account's automation rules that look at this campaign
// (those naming it and the account-wide ones), read-only, with a way to the rules page.
import { Badge, Button, Group, Loader, Table, Text } from '@mantine/core';
import { useQuery } from '@tanstack/react-query';
import { useNavigate } from 'react-router';
import { automationApi, automationKeys } from '../../../../foundation/api/catalogue';
import { formatDateTime, useTranslation } from '../../../../foundation/i18n';
import { useAdsScope } from '../../../../foundation/scope';
import {
  appliesToCampaign,
  conditionText,
  isLive,
} from '../../../../foundation/automation/ruleText';
import type { CampaignDetailSlotProps } from '../../slotRegistry';

export default function CampaignRulesSlot({ campaignId, accountId }: CampaignDetailSlotProps) {
  const { t } = useTranslation('automation');
  const { t: ui } = useTranslation('ui');
  const navigate = useNavigate();
  const scope = useAdsScope();
  const zone = scope.activeProfile?.timezone || scope.activeAccount?.timezone || 'UTC';
  const rules = useQuery({
    queryKey: [automationKeys.rules[0], 'account', accountId],
    queryFn: () => automationApi.list(accountId),
    enabled: accountId !== '',
  });
  const mine = (rules.data ?? []).filter((r) => appliesToCampaign(r, campaignId));

  return (
    <div data-testid="campaign-rules">
      <Group justify="space-between" mb="sm">
        <Text size="sm">{t('slot.note')}</Text>
        <Button
          variant="default"
          size="xs"
          onClick={() => navigate(scope.scopedPath('/automation'))}
        >
          {t('slot.open')}
        </Button>
      </Group>
      {rules.isLoading ? (
        <Loader size="sm" />
      ) : rules.isError ? (
        <Group>
          <Text c="red">{ui('could_not_load_rules')}</Text>
          <Button variant="default" onClick={() => rules.refetch()}>
            {ui('retry')}
          </Button>
        </Group>
      ) : mine.length === 0 ? (
        <Text>{t('slot.none')}</Text>
      ) : (
        <Table aria-label={ui('rule_list')}>
          <Table.Thead>
            <Table.Tr>
              <Table.Th>{ui('rule_name_323')}</Table.Th>
              <Table.Th>{t('summary.objects')}</Table.Th>
              <Table.Th>{ui('conditions')}</Table.Th>
              <Table.Th>{ui('action_142')}</Table.Th>
              <Table.Th>{t('guards.executionMode')}</Table.Th>
              <Table.Th>{ui('last_execution_325')}</Table.Th>
            </Table.Tr>
          </Table.Thead>
          <Table.Tbody>
            {mine.map((r) => {
              const named = !!(r.scopeFilter?.campaignId || r.scopeFilter?.campaignIds?.length);
              return (
                <Table.Tr key={r.id}>
                  <Table.Td>{r.ruleName}</Table.Td>
                  <Table.Td>
                    {t(`scopes.${r.scopeKind}`, { defaultValue: r.scopeKind })} ·{' '}
                    {named ? t('slot.thisCampaign') : t('guards.allCampaigns')}
                  </Table.Td>
                  <Table.Td>{conditionText(r, t)}</Table.Td>
                  <Table.Td>
                    {t(`actions.${r.action.kind}`, { defaultValue: r.action.kind })}
                  </Table.Td>
                  <Table.Td>
                    <Badge
                      color={!r.isEnabled ? 'gray' : isLive(r) ? 'red' : 'blue'}
                      variant="light"
                    >
                      {!r.isEnabled
                        ? t('slot.off')
                        : isLive(r)
                          ? t('guards.live')
                          : t('guards.simulation')}
                    </Badge>
                  </Table.Td>
                  <Table.Td>
                    {r.lastRunAt ? formatDateTime(r.lastRunAt, zone) : t('summary.never')}
                  </Table.Td>
                </Table.Tr>
              );
            })}
          </Table.Tbody>
        </Table>
      )}
    </div>
  );
}
