// The SB creatives of one SB ad: per type the versions Amazon holds (token paged), creating a
// version (empty or from an earlier one), and the review history. Used by the page and, without
// its title and scope bar, by the SB workbench.
import { Alert, Badge, Button, Group, Select, Stack, Table, Tabs, Text, Tooltip } from '@mantine/core';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { creativeKeys, creativesApi } from '../../foundation/api/catalogue/creatives';
import { useAccess } from '../../foundation/access';
import { formatDateTime } from '../../foundation/i18n/format';
import { errorText } from '../../foundation/notifications/toast';
import { useAdsScope } from '../../foundation/scope';
import { SbCreateDialog } from './SbCreateDialog';
import {
  canGoNext,
  draftFrom,
  emptyDraft,
  listOf,
  moderationRow,
  nextTokenOf,
  reviewColor,
  SB_TYPES,
  TYPE_PATH,
  versionLabel,
  versionName,
  versionUpdated,
  type SbDraft,
  type SbType,
} from './sbRules';
import './sb.css';

const STATUS_KEYS = ['APPROVED_BY_MODERATION', 'PUBLISHED', 'REJECTED_BY_MODERATION', 'PENDING_MODERATION', 'approved', 'rejected', 'enabled', 'paused'];

function useStatusText() {
  const { t } = useTranslation('creative');
  return (v: string | null, fallback: string) => (v === null ? fallback : STATUS_KEYS.includes(v) ? t(`sb.status.${v}`) : v);
}

function Pager({ stack, current, next, loading, onPrev, onNext }: { stack: (string | null)[]; current: string | null; next: string | null; loading: boolean; onPrev: () => void; onNext: () => void }) {
  const { t } = useTranslation('creative');
  return (
    <Group justify="flex-end" gap="xs">
      <Button size="xs" variant="default" disabled={stack.length === 0} onClick={onPrev}>
        {t('sb.preview.previous')}
      </Button>
      <Button size="xs" variant="default" disabled={!canGoNext(next, current, stack, loading)} onClick={onNext}>
        {t('sb.preview.next')}
      </Button>
    </Group>
  );
}

function useTokenPages() {
  const [stack, setStack] = useState<(string | null)[]>([]);
  const [current, setCurrent] = useState<string | null>(null);
  return {
    stack,
    current,
    next: (token: string) => {
      setStack((s) => [...s, current]);
      setCurrent(token);
    },
    prev: () => {
      setStack((s) => {
        setCurrent(s[s.length - 1] ?? null);
        return s.slice(0, -1);
      });
    },
  };
}

function TypePanel({ type, accountId, adId, timeZone }: { type: SbType; accountId: string; adId: string; timeZone: string | null }) {
  const { t, i18n } = useTranslation('creative');
  const statusText = useStatusText();
  const access = useAccess();
  const queryClient = useQueryClient();
  const pages = useTokenPages();
  const [dialog, setDialog] = useState<SbDraft | null>(null);
  const key = creativeKeys.sbVersions(type, accountId, adId, pages.current);
  const list = useQuery({
    queryKey: key,
    retry: false,
    queryFn: () => creativesApi.sbVersions(accountId, adId, TYPE_PATH[type], pages.current),
  });
  const rows = listOf(list.data, ['creatives', 'items']);
  const typeLabel = t(`sb.types.${type}`);
  return (
    <Stack gap="sm">
      <Group justify="space-between">
        <Text size="sm" c="dimmed">
          {t(`sb.types.${type}Desc`)}
        </Text>
        <Group gap="xs">
          <Tooltip label={t('sbPage.fetchFromAmazon')}>
            <Button size="xs" variant="default" onClick={() => void queryClient.invalidateQueries({ queryKey: ['sb-creatives-amazon', type] })}>
              {t('sbPage.refresh')}
            </Button>
          </Tooltip>
          <Button size="xs" disabled={!access.hasAny('ads:creative:create')} onClick={() => setDialog(emptyDraft())}>
            {t('sbPage.create')} {typeLabel}
          </Button>
        </Group>
      </Group>
      {list.isError ? (
        <Alert color="red">
          {t('sbPage.loadFailed')} {errorText(list.error)}
        </Alert>
      ) : rows.length === 0 && !list.isLoading ? (
        <Text c="dimmed">{t('sbPage.emptyType', { type: typeLabel })}</Text>
      ) : (
        <Table striped aria-label={t('sbPage.listType', { type: typeLabel })} data-testid={`sb-versions-${type}`}>
          <Table.Thead>
            <Table.Tr>
              <Table.Th>{t('sbPage.colVersion')}</Table.Th>
              <Table.Th>{t('sbPage.colName')}</Table.Th>
              <Table.Th>{t('sbPage.colStatus')}</Table.Th>
              <Table.Th>{t('sbPage.colReview')}</Table.Th>
              <Table.Th>{t('sbPage.colUpdated')}</Table.Th>
              <Table.Th>{t('sbPage.colActions')}</Table.Th>
            </Table.Tr>
          </Table.Thead>
          <Table.Tbody>
            {rows.map((v, i) => {
              const state = (v.state as string | undefined) ?? (v.creativeStatus as string | undefined) ?? null;
              const review = (v.creativeStatus as string | undefined) ?? (v.moderationStatus as string | undefined) ?? null;
              return (
                <Table.Tr key={String(v.id ?? `${versionLabel(v)}-${i}`)}>
                  <Table.Td>{versionLabel(v)}</Table.Td>
                  <Table.Td>{versionName(v)}</Table.Td>
                  <Table.Td>
                    <Badge variant="light" color="gray">
                      {statusText(state, '—')}
                    </Badge>
                  </Table.Td>
                  <Table.Td>
                    <Badge variant="light" color={reviewColor(v)}>
                      {statusText(review, t('sb.preview.notProvided'))}
                    </Badge>
                  </Table.Td>
                  <Table.Td>{formatDateTime(versionUpdated(v), timeZone, i18n.language)}</Table.Td>
                  <Table.Td>
                    <Button size="compact-xs" variant="subtle" disabled={!access.hasAny('ads:creative:create')} onClick={() => setDialog(draftFrom(v))}>
                      {t('sbPage.fromThisVersion')}
                    </Button>
                  </Table.Td>
                </Table.Tr>
              );
            })}
          </Table.Tbody>
        </Table>
      )}
      <Pager stack={pages.stack} current={pages.current} next={nextTokenOf(list.data)} loading={list.isFetching} onPrev={pages.prev} onNext={() => pages.next(nextTokenOf(list.data) ?? '')} />
      {dialog && (
        <SbCreateDialog
          type={type}
          initial={dialog}
          accountId={accountId}
          adId={adId}
          onClose={() => setDialog(null)}
          onCreated={() => {
            setDialog(null);
            void queryClient.invalidateQueries({ queryKey: ['sb-creatives-amazon', type] });
            void queryClient.invalidateQueries({ queryKey: ['sb-moderations'] });
          }}
        />
      )}
    </Stack>
  );
}

function ReviewHistory({ accountId, adId, timeZone }: { accountId: string; adId: string; timeZone: string | null }) {
  const { t, i18n } = useTranslation('creative');
  const statusText = useStatusText();
  const pages = useTokenPages();
  const list = useQuery({
    queryKey: creativeKeys.moderations(accountId, adId, pages.current),
    queryFn: () => creativesApi.moderations(accountId, adId, pages.current),
  });
  const rows = listOf(list.data, ['creativeModerations', 'moderations', 'items']).map(moderationRow);
  const none = t('sbPage.notProvided');
  return (
    <Stack gap="sm">
      <Text size="sm" c="dimmed">
        {t('sbPage.reviewNote')}
      </Text>
      {list.isError ? (
        <Alert color="red">
          <Group justify="space-between">
            <Text size="sm">{t('sbPage.reviewFailed')}</Text>
            <Button size="xs" variant="default" onClick={() => void list.refetch()}>
              {t('sbPage.retry')}
            </Button>
          </Group>
        </Alert>
      ) : rows.length === 0 && !list.isLoading ? (
        <Text c="dimmed">{t('sbPage.noReviews')}</Text>
      ) : (
        <Table striped aria-label={t('sbPage.reviewHistory')} data-testid="sb-review-history">
          <Table.Thead>
            <Table.Tr>
              <Table.Th>{t('sbPage.colCreative')}</Table.Th>
              <Table.Th>{t('sbPage.colVersion')}</Table.Th>
              <Table.Th>{t('sbPage.colReviewStatus')}</Table.Th>
              <Table.Th>{t('sbPage.colReason')}</Table.Th>
              <Table.Th>{t('sbPage.colSubmitted')}</Table.Th>
            </Table.Tr>
          </Table.Thead>
          <Table.Tbody>
            {rows.map((m, i) => (
              <Table.Tr key={i}>
                <Table.Td>{m.creative ?? none}</Table.Td>
                <Table.Td>{m.version ?? none}</Table.Td>
                <Table.Td>{statusText(m.status, t('sb.preview.notProvided'))}</Table.Td>
                <Table.Td>{m.reason ?? none}</Table.Td>
                <Table.Td>{formatDateTime(m.at, timeZone, i18n.language)}</Table.Td>
              </Table.Tr>
            ))}
          </Table.Tbody>
        </Table>
      )}
      <Pager stack={pages.stack} current={pages.current} next={nextTokenOf(list.data)} loading={list.isFetching} onPrev={pages.prev} onNext={() => pages.next(nextTokenOf(list.data) ?? '')} />
    </Stack>
  );
}

export function SbCreativesView() {
  const { t } = useTranslation('creative');
  const scope = useAdsScope();
  const accountId = scope.activeAccount ? String(scope.activeAccount.id) : '';
  const profileId = scope.activeProfile ? String(scope.activeProfile.id) : '';
  const ready = scope.isScopeReady && !!accountId;
  const timeZone = (scope.activeAccount as { timezone?: string | null } | null)?.timezone ?? null;
  const [adId, setAdId] = useState<string | null>(null);
  useEffect(() => setAdId(null), [accountId, profileId]);
  const ads = useQuery({
    queryKey: creativeKeys.sbAds(accountId),
    enabled: ready,
    queryFn: () => creativesApi.sbAds(accountId),
  });
  return (
    <Stack gap="sm">
      {ready &&
        (ads.isError ? (
          <Alert color="red">
            <Group justify="space-between">
              <Text size="sm">{t('sbPage.adsFailed')}</Text>
              <Button size="xs" variant="default" onClick={() => void ads.refetch()}>
                {t('sbPage.retry')}
              </Button>
            </Group>
          </Alert>
        ) : (
          <Select
            label={t('sbPage.linkedAd')}
            data={(ads.data ?? []).map((a) => ({ value: a.adId, label: a.name || a.adId }))}
            value={adId}
            onChange={setAdId}
            searchable
            maw={480}
          />
        ))}
      {!ready || !adId ? (
        <Text c="dimmed">{t('sbPage.chooseAd')}</Text>
      ) : (
        <Tabs defaultValue="list" keepMounted={false}>
          <Tabs.List>
            <Tabs.Tab value="list">{t('sbPage.creativeList')}</Tabs.Tab>
            <Tabs.Tab value="history">{t('sbPage.reviewHistory')}</Tabs.Tab>
          </Tabs.List>
          <Tabs.Panel value="list" pt="sm">
            <Tabs defaultValue={SB_TYPES[0]} keepMounted={false}>
              <Tabs.List>
                {SB_TYPES.map((type) => (
                  <Tabs.Tab key={type} value={type}>
                    {t(`sb.types.${type}`)}
                  </Tabs.Tab>
                ))}
              </Tabs.List>
              {SB_TYPES.map((type) => (
                <Tabs.Panel key={type} value={type} pt="sm">
                  <TypePanel type={type} accountId={accountId} adId={adId} timeZone={timeZone} />
                </Tabs.Panel>
              ))}
            </Tabs>
          </Tabs.Panel>
          <Tabs.Panel value="history" pt="sm">
            <ReviewHistory accountId={accountId} adId={adId} timeZone={timeZone} />
          </Tabs.Panel>
        </Tabs>
      )}
    </Stack>
  );
}
