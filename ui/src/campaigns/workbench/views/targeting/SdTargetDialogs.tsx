// The SD target list's two dialogs: a refined category target and an audience target, each a
// guarded creation in an existing ad group. Neither closes while it submits; both reload the SD
// target lists when they settle.
import { Alert, Button, Group, Modal, NumberInput, Select, Stack, Text, TextInput } from '@mantine/core';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { childApi } from '../../../../foundation/api/catalogue/childEntities';
import { optionalQuery } from '../../../../foundation/api/query';
import { request } from '../../../../foundation/api/request';
import { errorText } from '../../../../foundation/notifications/toast';
import { useAdsScope } from '../../../../foundation/scope';
import { session } from '../../../../foundation/session';
import { categoriesOk, audiencesOk, type CategoryTarget } from '../../../pickers/rules';
import { RecoveryPanel, reloadList, tokenUserId } from '../entityList/EntityList';
import { pendingKey, userKey } from '../entityList/guardedCreation';
import { adGroupOptions } from '../entityList/parents';
import { GuardError, useGuardedCreation } from '../entityList/useGuardedCreation';

const REFINEMENTS = ['brandId', 'priceMin', 'priceMax', 'ratingMin', 'ratingMax'] as const;

function useSdParents(kind: string, open: boolean) {
  const scope = useAdsScope();
  const accountId = scope.activeAccount ? String(scope.activeAccount.id) : '';
  const profileId = scope.activeProfile ? String(scope.activeProfile.id) : '';
  return useQuery({
    queryKey: [kind, accountId, profileId],
    enabled: open && !!accountId,
    retry: false,
    queryFn: async () => {
      const campaigns = await request<never[]>(`/ads/campaigns${optionalQuery({ accountId, campaignType: 'sd' })}`);
      const groups = await childApi.list('ad-groups', { accountId, campaignType: 'sd' });
      return adGroupOptions(groups as never[], campaigns, accountId, 'sd');
    },
  });
}

function useSlot(listKey: string | null) {
  const scope = useAdsScope();
  const s = {
    organisationId: session().organisationId(),
    userId: tokenUserId(),
    accountId: scope.activeAccount ? String(scope.activeAccount.id) : '',
    profileId: scope.activeProfile ? String(scope.activeProfile.id) : '',
  };
  return listKey ? pendingKey(s, listKey) : userKey(s);
}

function useReloadSdTargets() {
  const queryClient = useQueryClient();
  return useCallback(() => {
    reloadList(queryClient, 'sd-targets');
    void queryClient.invalidateQueries({ queryKey: ['audience-child-attempts'] });
  }, [queryClient]);
}

export function RefinedCategoryDialog({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation('campaign');
  const creation = useTranslation('creation').t;
  const parents = useSdParents('category-child-parents', true);
  const guard = useGuardedCreation(useSlot('sd-refined-targets'), 'product-targets', useReloadSdTargets());
  const [group, setGroup] = useState<string | null>(null);
  const [categoryId, setCategoryId] = useState('');
  const [bid, setBid] = useState<string>('');
  const [refine, setRefine] = useState<Record<string, string>>({});
  const [message, setMessage] = useState<string | null>(null);

  const refinements = Object.fromEntries(Object.entries(refine).filter(([, v]) => v.trim() !== ''));
  const category: CategoryTarget = { categoryId: categoryId.trim(), refinements };
  const valid = !!group && categoriesOk([category]) && Number(bid) > 0;

  const submit = async () => {
    setMessage(null);
    const fresh = await parents.refetch();
    if (!fresh.data?.some((o) => o.value === group)) return setMessage(t('parents.stale'));
    try {
      await guard.submit({
        adGroupId: group,
        bid: Number(bid),
        category: { categoryId: category.categoryId, ...(Object.keys(refinements).length ? { refinements } : {}) },
        campaignType: 'sponsoredDisplay',
        isNegative: false,
      });
      onClose();
    } catch (e) {
      setMessage(e instanceof GuardError ? t(e.textKey) : errorText(e));
    }
  };

  return (
    <Modal opened onClose={() => !guard.busy && onClose()} title={t('categoryChild.open')}>
      <Stack gap="sm">
        {guard.pending ? (
          <RecoveryPanel guard={guard} findCandidates />
        ) : (
          <>
            <Text size="sm">{t('categoryChild.hint')}</Text>
            {parents.isError && (
              <Alert color="red">
                {t('parents.failed')}{' '}
                <Button size="xs" variant="subtle" onClick={() => void parents.refetch()}>
                  {t('parents.retry')}
                </Button>
              </Alert>
            )}
            {parents.data && parents.data.length === 0 && <Alert color="yellow">{t('parents.empty.adGroupId')}</Alert>}
            <Select label={t('parents.adGroupId')} searchable data={parents.data ?? []} value={group} onChange={setGroup} />
            <TextInput
              label={t('categoryChild.categoryId')}
              inputMode="numeric"
              value={categoryId}
              onChange={(e) => setCategoryId(e.currentTarget.value)}
            />
            <NumberInput label={t('fields.bid')} value={bid} onChange={(v) => setBid(String(v))} hideControls />
            <Text size="sm" fw={500}>
              {creation('category.refine')}
            </Text>
            <Text size="xs" c="dimmed">
              {creation('category.rangeHint')}
            </Text>
            <Group grow>
              {REFINEMENTS.map((k) => (
                <TextInput
                  key={k}
                  label={creation(`category.${k}`)}
                  value={refine[k] ?? ''}
                  onChange={(e) => {
                    const value = e.currentTarget.value;
                    setRefine((r) => ({ ...r, [k]: value }));
                  }}
                />
              ))}
            </Group>
            {categoryId && !categoriesOk([category]) && (
              <Text size="sm" c="red">
                {creation('category.invalid')}
              </Text>
            )}
            {message && (
              <Text size="sm" c="red">
                {message}
              </Text>
            )}
            <Group justify="flex-end">
              <Button variant="default" disabled={guard.busy} onClick={onClose}>
                {t('audienceChild.cancel')}
              </Button>
              <Button loading={guard.busy} disabled={!valid || !parents.data} onClick={() => void submit()}>
                {t('categoryChild.confirm')}
              </Button>
            </Group>
          </>
        )}
      </Stack>
    </Modal>
  );
}

interface AudienceOption {
  id: string;
  name: string;
  path: string[];
}

export function AudienceDialog({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation('campaign');
  const scope = useAdsScope();
  const accountId = scope.activeAccount ? String(scope.activeAccount.id) : '';
  const profileId = scope.activeProfile ? String(scope.activeProfile.id) : '';
  const parents = useSdParents('audience-child-parents', true);
  const guard = useGuardedCreation(useSlot(null), 'product-targets', useReloadSdTargets());
  const [search, setSearch] = useState('');
  const audiences = useQuery({
    queryKey: ['audience-choice', accountId, profileId, search],
    enabled: !!accountId,
    retry: false,
    queryFn: () =>
      request<{ items: AudienceOption[] }>(
        `/ads/creation-jobs/audiences?${new URLSearchParams({ accountId, profileId, search, nextToken: '' })}`,
      ),
  });
  const [group, setGroup] = useState<string | null>(null);
  const [audience, setAudience] = useState<string | null>(null);
  const [bid, setBid] = useState('');
  const [message, setMessage] = useState<string | null>(null);
  const chosen = audiences.data?.items.find((a) => a.id === audience);

  const submit = async () => {
    setMessage(null);
    const value = Number(bid.trim());
    if (!Number.isFinite(value) || value <= 0) return setMessage(t('audienceChild.invalidBid'));
    const entry = chosen ? { event: 'audience' as const, audienceId: chosen.id, audienceName: chosen.name } : null;
    if (!group || !entry || !audiencesOk([entry])) return setMessage(t('audienceChild.invalidSelection'));
    const fresh = await parents.refetch();
    if (!fresh.data?.some((o) => o.value === group)) return setMessage(t('parents.stale'));
    try {
      await guard.submit({ adGroupId: group, bid: value, audience: entry, isNegative: false, campaignType: 'sponsoredDisplay' });
      onClose();
    } catch (e) {
      setMessage(e instanceof GuardError ? t(e.textKey) : errorText(e) || t('audienceChild.failed'));
    }
  };

  return (
    <Modal opened onClose={() => !guard.busy && onClose()} title={t('audienceChild.open')}>
      <Stack gap="sm">
        {guard.pending ? (
          <>
            <Text size="sm">{t('audienceChild.recoveryHint')}</Text>
            <RecoveryPanel guard={guard} findCandidates />
          </>
        ) : (
          <>
            <Text size="sm">{t('audienceChild.hint')}</Text>
            <Select label={t('parents.adGroupId')} searchable data={parents.data ?? []} value={group} onChange={setGroup} />
            <NumberInput label={t('fields.bid')} value={bid} onChange={(v) => setBid(String(v))} hideControls />
            <TextInput value={search} onChange={(e) => setSearch(e.currentTarget.value)} placeholder="…" />
            <Select
              data={(audiences.data?.items ?? []).map((a) => ({ value: a.id, label: [...a.path, a.name].join(' / ') }))}
              value={audience}
              onChange={setAudience}
            />
            {message && (
              <Text size="sm" c="red">
                {message}
              </Text>
            )}
            <Group justify="flex-end">
              <Button variant="default" disabled={guard.busy} onClick={onClose}>
                {t('audienceChild.cancel')}
              </Button>
              <Button loading={guard.busy} disabled={!group || !audience || !parents.data} onClick={() => void submit()}>
                {t('audienceChild.confirm')}
              </Button>
            </Group>
          </>
        )}
      </Stack>
    </Modal>
  );
}
