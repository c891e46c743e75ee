// Configuration snapshots: the saved campaign configurations of an account, the field-by-field
// restore preview, the restore (field-wise, per entity), and the restore history with its
// read-only reconciliation.
import { queryOptions } from '@tanstack/react-query';
import { call, endpoint } from '../endpoint';
import { optionalQuery } from '../query';

export interface Snapshot {
  id: string;
  snapshotName: string;
  snapshotKind: string;
  relatedCampaignId: string | null;
  snapshotData: Record<string, unknown> & { sourceUpdatedAt?: string };
  createdBy: string | null;
  notes: string | null;
  createdAt?: string;
}

export type SnapshotEntityKind = 'campaign' | 'adGroup' | 'keyword' | 'productTarget';

export interface PreviewRow {
  field: string;
  current: unknown;
  saved: unknown;
  amazon?: unknown;
  changed: boolean;
  restorable: boolean;
  reason: string | null;
  /** Digest of the current value; a restore item sends it back. */
  version: string;
}

export interface PreviewEntity {
  entityKind: Exclude<SnapshotEntityKind, 'campaign'>;
  entityId: string;
  name: string;
  exists?: boolean;
  rows: PreviewRow[];
}

export interface RestorePreview {
  snapshotId?: string;
  campaignId: string;
  campaignName: string;
  expectedVersion: string;
  accountUsable?: boolean;
  rows: PreviewRow[];
  entities?: PreviewEntity[];
}

export interface RestoreItemRequest {
  entityKind: SnapshotEntityKind;
  entityId: string;
  field: string;
  expectedVersion: string;
}

export interface RestoreBody {
  items?: RestoreItemRequest[];
  fields?: string[];
  expectedVersion?: string;
  confirmed: true;
  requestKey: string;
}

export type RestoreItemStatus = 'confirmed' | 'skipped_changed' | 'failed' | 'unknown' | string;

export interface RestoreItem {
  entityKind?: SnapshotEntityKind;
  entityId?: string;
  field: string;
  status: RestoreItemStatus;
  platformConfirmed: boolean;
  message?: string | null;
}

export interface RestoreResult {
  restoreId?: string;
  status?: string;
  items: RestoreItem[];
}

export interface RestoreHistoryEntry {
  id: string;
  performedAt?: string | null;
  entityId?: string | null;
  performedBy?: string | null;
  afterData?: {
    snapshotId?: string | null;
    status?: string;
    pushedFields?: string[];
    localOnlyFields?: string[];
    items?: RestoreItem[];
  } | null;
}

export interface CreateSnapshotBody {
  snapshotName: string;
  campaignId: string;
  accountId: string;
  notes?: string;
}

export interface SnapshotCampaign {
  id: string | number;
  campaignName?: string;
}

export const snapshotKeys = {
  list: ['snapshots'] as const,
  preview: ['snapshot-preview'] as const,
  history: ['snapshot-history'] as const,
  campaigns: ['snapshot-campaigns'] as const,
};

export const snapshotEndpoints = {
  list: endpoint<Snapshot[]>()('GET', '/ads/snapshots'),
  create: endpoint<Snapshot, CreateSnapshotBody>()('POST', '/ads/snapshots', {
    invalidates: [snapshotKeys.list],
  }),
  preview: endpoint<RestorePreview>()('GET', '/ads/snapshots/{id}/preview'),
  restore: endpoint<RestoreResult, RestoreBody>()('POST', '/ads/snapshots/{id}/restore', {
    invalidates: [snapshotKeys.history, snapshotKeys.campaigns],
  }),
  history: endpoint<RestoreHistoryEntry[]>()('GET', '/ads/snapshots/history'),
  reconcile: endpoint<{ status: string; items?: RestoreItem[] }, { confirmed: true }>()(
    'POST',
    '/ads/snapshots/{snapshotId}/restores/{restoreId}/reconcile',
    { invalidates: [snapshotKeys.history, snapshotKeys.campaigns, snapshotKeys.preview] },
  ),
  campaigns: endpoint<SnapshotCampaign[] | { data?: SnapshotCampaign[] }>()(
    'GET',
    '/ads/campaigns',
  ),
};

export const snapshotApi = {
  list: (accountId: string) =>
    call(snapshotEndpoints.list, { query: optionalQuery({ accountId }) }),
  create: (body: CreateSnapshotBody) => call(snapshotEndpoints.create, { body }),
  preview: (id: string) => call(snapshotEndpoints.preview, { params: { id } }),
  restore: (id: string, body: RestoreBody) =>
    call(snapshotEndpoints.restore, { params: { id }, body }),
  history: (accountId: string) =>
    call(snapshotEndpoints.history, { query: optionalQuery({ accountId }) }),
  reconcile: (snapshotId: string, restoreId: string) =>
    call(snapshotEndpoints.reconcile, {
      params: { snapshotId, restoreId },
      body: { confirmed: true },
    }),
  campaigns: async (accountId: string): Promise<SnapshotCampaign[]> => {
    const answer = await call(snapshotEndpoints.campaigns, { query: optionalQuery({ accountId }) });
    return Array.isArray(answer) ? answer : (answer.data ?? []);
  },
};

export const snapshotQueries = {
  list: (scopeKey: readonly unknown[], accountId: string | null) =>
    queryOptions({
      queryKey: [...snapshotKeys.list, ...scopeKey],
      queryFn: () => snapshotApi.list(accountId ?? ''),
      enabled: accountId !== null,
    }),
  history: (scopeKey: readonly unknown[], accountId: string | null, enabled: boolean) =>
    queryOptions({
      queryKey: [...snapshotKeys.history, ...scopeKey],
      queryFn: () => snapshotApi.history(accountId ?? ''),
      enabled: accountId !== null && enabled,
    }),
  campaigns: (scopeKey: readonly unknown[], accountId: string | null) =>
    queryOptions({
      queryKey: [...snapshotKeys.campaigns, ...scopeKey],
      queryFn: () => snapshotApi.campaigns(accountId ?? ''),
      enabled: accountId !== null,
    }),
  preview: (scopeKey: readonly unknown[], id: string | null) =>
    queryOptions({
      queryKey: [...snapshotKeys.preview, id, ...scopeKey],
      queryFn: () => snapshotApi.preview(id ?? ''),
      enabled: id !== null,
      retry: false,
    }),
};
