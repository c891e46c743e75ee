// Placement bid adjustments of the account's Sponsored Products campaigns: choose a campaign, then
// see and change its placements.
import { Alert, Button, Group, Select, Text } from '@mantine/core';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { optionalQuery } from '../../foundation/api/query';
import { request } from '../../foundation/api/request';
import { PageFrame, PageHeading } from '../../foundation/page';
import { ScopeBar, useAdsScope } from '../../foundation/scope';
import { CampaignPlacements } from './CampaignPlacements';

export default function PlacementsPage() {
  const { t } = useTranslation('placement');
  const scope = useAdsScope();
  const queryClient = useQueryClient();
  const accountId = scope.activeAccount ? String(scope.activeAccount.id) : '';
  const ready = scope.isScopeReady && !!accountId;
  const [campaignId, setCampaignId] = useState<string | null>(null);
  const [status, setStatus] = useState<string | null>(null);

  useEffect(() => {
    setCampaignId(null);
    setStatus(null);
  }, [accountId]);

  const campaigns = useQuery({
    queryKey: scope.scopedQueryKey(['placement-campaigns']),
    enabled: ready,
    queryFn: async () => {
      const rows = await request<{ id: string | number; campaignName?: string; status?: string; state?: string }[]>(
        `/ads/campaigns${optionalQuery({ accountId, campaignType: 'sp' })}`,
      );
      return rows.filter((c) => String(c.status ?? c.state ?? '').toLowerCase() !== 'archived');
    },
  });
  return (
    <PageFrame code="B06">
      <PageHeading
        title={t('page.title')}
        actions={
          <Button
            variant="default"
            disabled={!campaignId}
            onClick={() => void queryClient.invalidateQueries({ predicate: (q) => String(q.queryKey).includes('placement-') })}
          >
            {t('workbench.refresh')}
          </Button>
        }
      />
      <ScopeBar />
      {campaigns.isError ? (
        <Alert color="red">
          <Group justify="space-between">
            <Text size="sm">{t('workbench.loadFailed')}</Text>
            <Button size="xs" onClick={() => void campaigns.refetch()}>
              {t('workbench.retry')}
            </Button>
          </Group>
        </Alert>
      ) : (
        <Select
          label={t('workbench.campaign')}
          disabled={!ready}
          searchable
          value={campaignId}
          onChange={(v) => {
            setCampaignId(v);
            setStatus(null);
          }}
          data={(campaigns.data ?? []).map((c) => ({ value: String(c.id), label: c.campaignName ?? String(c.id) }))}
        />
      )}
      <Text size="sm" c="dimmed">
        {t('workbench.note')}
      </Text>
      {status && <Alert>{status}</Alert>}
      {!campaignId ? (
        <Text>{t('workbench.choose')}</Text>
      ) : (
        <CampaignPlacements key={campaignId} campaignId={campaignId} accountId={accountId} adjustable onStatus={setStatus} />
      )}
    </PageFrame>
  );
}
