// Dayparting plans: weekly time slots that set a campaign's budget, pause or resume it in the
// marketplace's zone. Saving keeps a plan disabled; enabling and reconciling are confirmed.
import { queryOptions } from '@tanstack/react-query';
import { call, endpoint } from '../endpoint';
import { optionalQuery } from '../query';

export type SlotAction = 'budget' | 'pause' | 'resume';

export interface DaypartingSlot {
  day: number;
  start: number;
  end: number;
  action: SlotAction;
  amount?: number;
}

export interface DaypartingPlan {
  id: string;
  planName: string;
  accountId?: string;
  campaignId: string;
  isActive: boolean;
  updatedAt: string;
  schedule: {
    version: number;
    timezone?: string;
    slots: DaypartingSlot[];
    lastExecution?: { status: string; message?: string } | null;
  };
}

export interface DaypartingHistoryEntry {
  id: string;
  planId?: string;
  performedAt: string;
  entityId: string;
  action: string;
  afterData?: { result?: string; message?: string } | null;
}

export interface DaypartingCampaign {
  id: string | number;
  campaignName?: string;
  status?: string;
}

export interface PlanBody {
  planName: string;
  campaignId: string;
  accountId: string;
  slots: DaypartingSlot[];
  expectedVersion?: string;
}

export const daypartingKeys = {
  plans: ['dayparting'] as const,
  history: ['dayparting-history'] as const,
  campaigns: ['dayparting-campaigns'] as const,
};

export const daypartingEndpoints = {
  list: endpoint<DaypartingPlan[]>()('GET', '/ads/dayparting-plans'),
  create: endpoint<DaypartingPlan, PlanBody>()('POST', '/ads/dayparting-plans', {
    invalidates: [daypartingKeys.plans],
  }),
  update: endpoint<DaypartingPlan, PlanBody>()('PATCH', '/ads/dayparting-plans/{id}', {
    invalidates: [daypartingKeys.plans],
  }),
  state: endpoint<void, { isActive: boolean; confirmed: boolean; expectedVersion: string }>()(
    'POST',
    '/ads/dayparting-plans/{id}/state',
    { invalidates: [daypartingKeys.plans] },
  ),
  reconcile: endpoint<DaypartingPlan, { confirmed: boolean; expectedVersion: string }>()(
    'POST',
    '/ads/dayparting-plans/{id}/reconcile',
    { invalidates: [daypartingKeys.plans, daypartingKeys.history] },
  ),
  history: endpoint<DaypartingHistoryEntry[]>()('GET', '/ads/dayparting-plans/history'),
  campaigns: endpoint<DaypartingCampaign[] | { data?: DaypartingCampaign[] }>()(
    'GET',
    '/ads/campaigns',
  ),
};

export const daypartingApi = {
  list: (accountId: string) =>
    call(daypartingEndpoints.list, { query: optionalQuery({ accountId }) }),
  create: (body: PlanBody) => call(daypartingEndpoints.create, { body }),
  update: (id: string, body: PlanBody) =>
    call(daypartingEndpoints.update, { params: { id }, body }),
  setState: (id: string, isActive: boolean, expectedVersion: string) =>
    call(daypartingEndpoints.state, {
      params: { id },
      body: { isActive, confirmed: true, expectedVersion },
    }),
  reconcile: (id: string, expectedVersion: string) =>
    call(daypartingEndpoints.reconcile, { params: { id }, body: { confirmed: true, expectedVersion } }),
  history: (accountId: string) =>
    call(daypartingEndpoints.history, { query: optionalQuery({ accountId }) }),
  campaigns: async (accountId: string): Promise<DaypartingCampaign[]> => {
    const answer = await call(daypartingEndpoints.campaigns, { query: optionalQuery({ accountId }) });
    return Array.isArray(answer) ? answer : (answer.data ?? []);
  },
};

export const daypartingQueries = {
  plans: (scopeKey: readonly unknown[], accountId: string | null) =>
    queryOptions({
      queryKey: [...daypartingKeys.plans, ...scopeKey],
      queryFn: () => daypartingApi.list(accountId ?? ''),
      enabled: accountId !== null,
    }),
  history: (scopeKey: readonly unknown[], accountId: string | null, enabled: boolean) =>
    queryOptions({
      queryKey: [...daypartingKeys.history, ...scopeKey],
      queryFn: () => daypartingApi.history(accountId ?? ''),
      enabled: accountId !== null && enabled,
    }),
  campaigns: (scopeKey: readonly unknown[], accountId: string | null) =>
    queryOptions({
      queryKey: [...daypartingKeys.campaigns, ...scopeKey],
      queryFn: () => daypartingApi.campaigns(accountId ?? ''),
      enabled: accountId !== null,
    }),
};
