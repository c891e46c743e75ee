// One list of campaign children inside a workbench view: the resource table with the create form
// (parents loaded for the scope, guarded creation, recovery panel and unresolved requests), cell
// renderers for state, match type and target kind, and row actions with confirmations.
import { Alert, Badge, Button, Group, Stack, Text, TextInput } from '@mantine/core';
import { useQuery, useQueryClient, type Query, type QueryClient } from '@tanstack/react-query';
import { useCallback, useMemo, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import {
  childApi,
  type ChildResource,
  type ChildRow,
  type CreationAttempt,
} from '../../../../foundation/api/catalogue/childEntities';
import type { QueryValue } from '../../../../foundation/api/query';
import { request } from '../../../../foundation/api/request';
import { errorText } from '../../../../foundation/notifications/toast';
import { useAdsScope } from '../../../../foundation/scope';
import { useAccess } from '../../../../foundation/access';
import { session } from '../../../../foundation/session';
import { ResourceTable } from '../../../../foundation/table';
import type { BulkActionConfig, ColumnConfig, FilterConfig, FormFieldConfig } from '../../../../foundation/table';
import { attemptsResource, belongsToList, pendingKey, requestLabel } from './guardedCreation';
import { isNegativeMatch, matchTypeKey } from './matchType';
import { adGroupOptions, campaignOptions, type ParentOption } from './parents';
import { RowActions, type RowKind } from './RowActions';
import { GuardError, useGuardedCreation } from './useGuardedCreation';

export type AdType = 'sp' | 'sb' | 'sd';

export interface CreateConfig {
  /** Scope needed to create. */
  scope: string;
  parent: 'campaignId' | 'adGroupId';
  fields: FormFieldConfig[];
  /** Members every request of this list adds (campaignType, isNegative, level). */
  adds: (values: Record<string, unknown>) => Record<string, unknown>;
}

export interface EntityListProps {
  adType: AdType;
  listKey: string;
  resource: ChildResource;
  query?: Record<string, QueryValue>;
  keepRow?: (row: ChildRow) => boolean;
  columns: ColumnConfig<ChildRow>[];
  searchKeys?: string[];
  filters?: FilterConfig[];
  create?: CreateConfig;
  rowKind: RowKind;
  negative?: boolean;
  emptyText?: string;
  multiple?: boolean;
  bulkActions?: BulkActionConfig<ChildRow>[];
  toolbar?: () => ReactNode;
  /** A creation tool beside the create form (the keyword picker), shown when creating is open. */
  createTool?: (ctx: CreateToolContext) => ReactNode;
  /** Shown after the table (dialogs of the list's own actions). */
  children?: ReactNode;
}

export interface CreateToolContext {
  accountId: string;
  options: ParentOption[];
  /** A guarded creation, after the parent is checked again; members of `adds` are added. */
  submit: (values: Record<string, unknown>) => Promise<unknown>;
  /** No new creation may start (one is pending or the unresolved ones are loading). */
  disabled: boolean;
}

export const TYPE_NAMES: Record<AdType, string> = {
  sp: 'sponsoredProducts',
  sb: 'sponsoredBrands',
  sd: 'sponsoredDisplay',
};

/** The `sub` (else `userId`) claim of the access token. */
export function tokenUserId(): string | null {
  const token = session().accessToken();
  const part = token?.split('.')[1];
  if (!part) return null;
  try {
    const claims = JSON.parse(atob(part.replace(/-/g, '+').replace(/_/g, '/'))) as Record<string, unknown>;
    const id = claims.sub ?? claims.userId;
    return id === undefined || id === null ? null : String(id);
  } catch {
    return null;
  }
}

export function StateChip({ value }: { value: unknown }) {
  const { t } = useTranslation('campaign');
  const state = String(value ?? '');
  const known = ['enabled', 'paused', 'archived'].includes(state.toLowerCase());
  return (
    <Badge color={state.toLowerCase() === 'enabled' ? 'green' : 'gray'} variant="light">
      {known ? t(`states.${state.toLowerCase()}`, state) : state || '-'}
    </Badge>
  );
}

export function MatchTypeChip({ value }: { value: unknown }) {
  const { t } = useTranslation('campaign');
  const raw = String(value ?? '');
  const key = matchTypeKey(raw);
  return (
    <Badge color={isNegativeMatch(raw) ? 'red' : 'blue'} variant="light">
      {t(`targeting.${key}`, raw)}
    </Badge>
  );
}

export function TargetKindText({ value }: { value: unknown }) {
  const { t } = useTranslation('campaign');
  const raw = String(value ?? '');
  return <>{t(`targeting.${raw}Target`, raw)}</>;
}

/**
 * Reads a list again after a change. A load still on its way began before the change, and a refetch
 * of a list without rows yet would join it instead of starting anew: it is dropped first, so the
 * list shows what the change made.
 */
export function reloadList(queryClient: QueryClient, listKey: string): void {
  const filters = { predicate: (q: Query) => JSON.stringify(q.queryKey).includes(listKey) };
  void queryClient.cancelQueries(filters).then(() => queryClient.invalidateQueries(filters));
}

interface Parents {
  campaigns: ParentOption[];
  groups: ParentOption[];
}

export function EntityList(props: EntityListProps) {
  const { adType, listKey, resource, create } = props;
  const { t } = useTranslation('campaign');
  const scope = useAdsScope();
  const access = useAccess();
  const queryClient = useQueryClient();
  const accountId = scope.activeAccount ? String(scope.activeAccount.id) : '';
  const profileId = scope.activeProfile ? String(scope.activeProfile.id) : '';
  const ready = scope.isScopeReady && !!accountId;
  const canCreate = !!create && access.hasAny(create.scope);

  const slot = pendingKey(
    { organisationId: session().organisationId(), userId: tokenUserId(), accountId, profileId },
    listKey,
  );
  const reload = useCallback(() => {
    reloadList(queryClient, listKey);
    void queryClient.invalidateQueries({ queryKey: ['child-attempts'] });
  }, [queryClient, listKey]);
  const guard = useGuardedCreation(slot, resource, reload);

  const parentsKey = ['creation-parent-options', JSON.stringify([accountId, profileId, adType]), create?.parent];
  const parents = useQuery({
    queryKey: parentsKey,
    enabled: ready && canCreate,
    retry: false,
    queryFn: async (): Promise<Parents> => {
      const q = `?accountId=${encodeURIComponent(accountId)}&campaignType=${adType}`;
      const campaigns = await request<Record<string, unknown>[]>(`/ads/campaigns${q}`);
      const list = (Array.isArray(campaigns) ? campaigns : []) as never[];
      const groups =
        create?.parent === 'adGroupId'
          ? await childApi.list('ad-groups', { accountId, campaignType: adType })
          : [];
      return {
        campaigns: campaignOptions(list, accountId, adType),
        groups: adGroupOptions(groups as never[], list, accountId, adType),
      };
    },
  });
  const options = create?.parent === 'adGroupId' ? parents.data?.groups : parents.data?.campaigns;

  const [cursors, setCursors] = useState<string[]>(['']);
  const cursor = cursors[cursors.length - 1];
  const attemptsOn = ready && canCreate && !!profileId && !guard.pending;
  const attempts = useQuery({
    queryKey: ['child-attempts', accountId, profileId, attemptsResource(listKey), cursor],
    enabled: attemptsOn,
    retry: false,
    queryFn: () =>
      childApi.attempts(attemptsResource(listKey) as ChildResource, accountId, profileId, cursor),
  });
  const unresolved: CreationAttempt[] = (attempts.data?.items ?? []).filter((a) =>
    belongsToList(a.request, listKey, adType),
  );

  const formOpen = canCreate && !!options && options.length > 0 && !guard.pending && attempts.isSuccess;

  const submitCreate = async (values: Record<string, unknown>) => {
    const parentValue = String(values[create!.parent] ?? '');
    const before = slot;
    const fresh = await parents.refetch();
    const now = create!.parent === 'adGroupId' ? fresh.data?.groups : fresh.data?.campaigns;
    if (before !== slot || !now?.some((o) => o.value === parentValue))
      throw new Error(t('parents.stale'));
    try {
      return await guard.submit({ ...values, ...create!.adds(values) });
    } catch (error) {
      if (error instanceof GuardError) throw new Error(t(error.textKey));
      throw error;
    }
  };

  const fields = useMemo(
    () =>
      (create?.fields ?? []).map((f) =>
        f.key === create?.parent
          ? {
              ...f,
              kind: 'select' as const,
              searchable: true,
              full: true,
              required: true,
              label: t(`parents.${create.parent}`),
              options: options ?? [],
            }
          : f,
      ),
    [create, options, t],
  );

  const columns = useMemo(
    () =>
      props.columns.map((c) => {
        if (c.render) return c;
        if (c.key === 'state') return { ...c, render: (r: ChildRow) => <StateChip value={r.state} /> };
        if (c.key === 'matchType')
          return { ...c, render: (r: ChildRow) => <MatchTypeChip value={r.matchType} /> };
        if (c.key === 'targetKind')
          return { ...c, render: (r: ChildRow) => <TargetKindText value={r.targetKind} /> };
        return c;
      }),
    [props.columns],
  );

  return (
    <Stack gap="sm" data-list={listKey}>
      {canCreate && ready && (
        <ParentStatus
          loading={parents.isLoading}
          failed={parents.isError}
          empty={!!options && options.length === 0}
          parent={create!.parent}
          retry={() => void parents.refetch()}
        />
      )}
      {guard.pending && (
        <RecoveryPanel
          guard={guard}
          findCandidates={listKey.startsWith('sd-') && !listKey.includes('negative')}
        />
      )}
      {!guard.pending && canCreate && !!profileId && ready && (
        <UnresolvedList
          loading={attempts.isLoading}
          failed={attempts.isError}
          items={unresolved}
          page={cursors.length}
          next={attempts.data?.nextCursor ?? null}
          onNext={(c) => setCursors((s) => [...s, c])}
          onPrevious={() => setCursors((s) => (s.length > 1 ? s.slice(0, -1) : s))}
          onRetry={() => {
            setCursors(['']);
            void attempts.refetch();
          }}
          onResume={(a) => guard.resume(a.request)}
        />
      )}
      {/* Kept mounted while a creation is pending, so its dialog shows how the request ended. */}
      {canCreate && !!options?.length && props.createTool && (
        <Group>
          {props.createTool({ accountId, options, submit: submitCreate, disabled: !formOpen })}
        </Group>
      )}
      <ResourceTable<ChildRow>
        key={`${accountId}|${profileId}|${adType}`}
        config={{
          queryKey: scope.scopedQueryKey([listKey]),
          list: async (filters) => {
            if (!ready) return [];
            const rows = await childApi.list(resource, {
              accountId,
              campaignType: adType,
              ...props.query,
              ...(filters ?? {}),
            });
            return props.keepRow ? rows.filter(props.keepRow) : rows;
          },
          columns,
          searchKeys: props.searchKeys,
          filters: props.filters,
          toolbar: props.toolbar,
          sortable: true,
          columnPrefs: true,
          pagination: { pageSize: 50 },
          selectionMode: props.multiple ? 'multiple' : 'none',
          bulkActions: props.bulkActions,
          emptyContent: props.emptyText,
          createForm: formOpen ? { fields, create: submitCreate } : undefined,
          rowActions: (row, helpers) => (
            <RowActions
              row={row}
              kind={props.rowKind}
              adType={adType}
              negative={!!props.negative}
              resource={resource}
              onDone={helpers.invalidate}
            />
          ),
        }}
      />
      {props.children}
    </Stack>
  );
}

function ParentStatus(p: {
  loading: boolean;
  failed: boolean;
  empty: boolean;
  parent: 'campaignId' | 'adGroupId';
  retry: () => void;
}) {
  const { t } = useTranslation('campaign');
  if (p.loading) return <Text size="sm">{t('parents.loading')}</Text>;
  if (!p.failed && !p.empty) return null;
  return (
    <Alert color={p.failed ? 'red' : 'yellow'}>
      <Group justify="space-between">
        <Text size="sm">{p.failed ? t('parents.failed') : t(`parents.empty.${p.parent}`)}</Text>
        <Button size="xs" variant="light" onClick={p.retry}>
          {t('parents.retry')}
        </Button>
      </Group>
    </Alert>
  );
}

export function RecoveryPanel({
  guard,
  findCandidates,
}: {
  guard: ReturnType<typeof useGuardedCreation>;
  findCandidates: boolean;
}) {
  const { t } = useTranslation('campaign');
  const [platformId, setPlatformId] = useState('');
  const [message, setMessage] = useState<string | null>(null);
  const pending = guard.pending!;
  const attempt = (work: () => Promise<unknown>) => {
    setMessage(null);
    work().catch((error: unknown) =>
      setMessage(error instanceof GuardError ? t(error.textKey) : errorText(error)),
    );
  };
  return (
    <Alert color="orange" title={t('childRecovery.title')} data-testid="child-recovery">
      <Stack gap="xs">
        <Text size="sm">{t('childRecovery.hint')}</Text>
        <Text size="sm" ff="monospace">
          {[requestLabel(pending), pending.requestKey].filter(Boolean).join(' · ')}
        </Text>
        <Group align="end">
          <TextInput
            label={t('childRecovery.platformId')}
            value={platformId}
            onChange={(e) => setPlatformId(e.currentTarget.value)}
          />
          <Button disabled={guard.busy} onClick={() => attempt(guard.check)}>
            {t('childRecovery.check')}
          </Button>
          <Button
            variant="light"
            disabled={guard.busy || !platformId.trim()}
            onClick={() => attempt(() => guard.recover(platformId))}
          >
            {t('childRecovery.recover')}
          </Button>
        </Group>
        {findCandidates && (
          <CandidateFinder requestKey={pending.requestKey} onSelect={setPlatformId} />
        )}
        {message && (
          <Text size="sm" c="red">
            {message}
          </Text>
        )}
      </Stack>
    </Alert>
  );
}

/** Amazon entities matching the pending request, page by page; choosing one fills the id. */
function CandidateFinder({ requestKey, onSelect }: { requestKey: string; onSelect: (id: string) => void }) {
  const { t } = useTranslation('campaign');
  const [items, setItems] = useState<{ platformId: string; bid: number | null }[] | null>(null);
  const [next, setNext] = useState<number | undefined>(undefined);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const load = async (offset: number) => {
    setBusy(true);
    setError(null);
    try {
      const page = await childApi.candidates(requestKey, offset);
      setItems((before) => {
        const kept = offset === 0 ? [] : (before ?? []);
        const known = new Set(kept.map((c) => c.platformId));
        return [...kept, ...page.items.filter((c) => !known.has(c.platformId))];
      });
      setNext(page.nextOffset);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Stack gap={4}>
      <Group>
        <Button size="xs" variant="light" loading={busy} onClick={() => void load(0)}>
          {t('childRecovery.findCandidates')}
        </Button>
        {next !== undefined && (
          <Button size="xs" variant="subtle" disabled={busy} onClick={() => void load(next)}>
            {t('childRecovery.moreCandidates')}
          </Button>
        )}
      </Group>
      {items && (
        <Text size="xs">{items.length ? t('childRecovery.candidateHint') : t('childRecovery.noCandidates')}</Text>
      )}
      {items?.map((c) => (
        <Button key={c.platformId} size="compact-xs" variant="default" onClick={() => onSelect(c.platformId)}>
          {t('childRecovery.selectCandidate')} {c.platformId}
          {c.bid !== null ? ` · ${t('fields.bid')} ${c.bid}` : ''}
        </Button>
      ))}
      {error && (
        <Text size="xs" c="red">
          {error}
        </Text>
      )}
    </Stack>
  );
}

function UnresolvedList(p: {
  loading: boolean;
  failed: boolean;
  items: CreationAttempt[];
  page: number;
  next: string | null;
  onNext: (cursor: string) => void;
  onPrevious: () => void;
  onRetry: () => void;
  onResume: (a: CreationAttempt) => void;
}) {
  const { t } = useTranslation('campaign');
  if (p.failed)
    return (
      <Alert color="red">
        <Group justify="space-between">
          <Text size="sm">{t('childRecovery.listFailed')}</Text>
          <Button size="xs" variant="light" onClick={p.onRetry}>
            {t('parents.retry')}
          </Button>
        </Group>
      </Alert>
    );
  if (p.loading || (p.items.length === 0 && p.page === 1 && !p.next)) return null;
  return (
    <Alert color="yellow" title={t('childRecovery.saved')}>
      <Stack gap={4}>
        {p.items.map((a) => (
          <Group key={a.id} justify="space-between">
            <Text size="sm">{[a.campaignName, requestLabel(a.request)].filter(Boolean).join(' · ')}</Text>
            <Button size="xs" variant="light" onClick={() => p.onResume(a)}>
              {t('childRecovery.resume')}
            </Button>
          </Group>
        ))}
        {(p.page > 1 || p.next) && (
          <Group>
            <Button size="xs" variant="subtle" disabled={p.page <= 1} onClick={p.onPrevious}>
              {t('audienceChild.previous')}
            </Button>
            <Button size="xs" variant="subtle" disabled={!p.next} onClick={() => p.next && p.onNext(p.next)}>
              {t('audienceChild.next')}
            </Button>
          </Group>
        )}
      </Stack>
    </Alert>
  );
}
