// Creation jobs on the server: drafts, previews, confirmation and the background job's progress.
import { call, endpoint } from '../../foundation/api/endpoint';
import { optionalQuery } from '../../foundation/api/query';
import type { CreationInput } from './wizardModel';

export type JobStatus = 'draft' | 'ready' | 'queued' | 'running' | 'succeeded' | 'failed' | 'unknown' | 'cancelled';
export type StepState = JobStatus | 'pending' | 'rejected';

export interface CreationStep {
  key: string;
  kind?: string;
  state: StepState;
  platformId: string | null;
  error?: string;
}

export interface CreationJob {
  id: string;
  version: number;
  status: JobStatus;
  input: CreationInput;
  inputHash: string | null;
  previewExpiresAt: string | null;
  steps: CreationStep[];
  error?: string;
  accountId: string;
  createdAt?: string;
  updatedAt?: string;
}

export interface CreationCapabilities {
  campaignTypes: string[];
  targetingByType: Record<string, string[]>;
  displayFormats: string[];
  brandFormats: string[];
}

const jobs = ['creation-jobs'] as const;
type V = { version: number };

export const creationEndpoints = {
  list: endpoint<CreationJob[]>()('GET', '/ads/creation-jobs'),
  capabilities: endpoint<CreationCapabilities>()('GET', '/ads/creation-jobs/capabilities'),
  get: endpoint<CreationJob>()('GET', '/ads/creation-jobs/{id}'),
  save: endpoint<CreationJob, { requestKey: string; input: CreationInput }>()('POST', '/ads/creation-jobs', {
    invalidates: [jobs],
  }),
  updateDraft: endpoint<CreationJob, V & { input: CreationInput }>()('POST', '/ads/creation-jobs/{id}/draft', {
    invalidates: [jobs],
  }),
  preview: endpoint<CreationJob, V>()('POST', '/ads/creation-jobs/{id}/preview', { invalidates: [jobs] }),
  confirm: endpoint<CreationJob, V & { inputHash: string }>()('POST', '/ads/creation-jobs/{id}/confirm', {
    invalidates: [jobs],
  }),
  retry: endpoint<CreationJob, V>()('POST', '/ads/creation-jobs/{id}/retry', { invalidates: [jobs] }),
  reconcile: endpoint<CreationJob, V & { stepKey: string; platformId: string }>()(
    'POST',
    '/ads/creation-jobs/{id}/reconcile',
    { invalidates: [jobs] },
  ),
  recover: endpoint<CreationJob, V>()('POST', '/ads/creation-jobs/{id}/recover', { invalidates: [jobs] }),
  cancel: endpoint<CreationJob, V>()('POST', '/ads/creation-jobs/{id}/cancel', { invalidates: [jobs] }),
};

const id = (job: { id: string }) => ({ id: job.id });

export const creationApi = {
  list: (accountId: string) => call(creationEndpoints.list, { query: optionalQuery({ accountId }) }),
  capabilities: () => call(creationEndpoints.capabilities, {}),
  get: (jobId: string) => call(creationEndpoints.get, { params: { id: jobId } }),
  save: (requestKey: string, input: CreationInput) => call(creationEndpoints.save, { body: { requestKey, input } }),
  updateDraft: (job: CreationJob, input: CreationInput) =>
    call(creationEndpoints.updateDraft, { params: id(job), body: { version: job.version, input } }),
  preview: (job: CreationJob) => call(creationEndpoints.preview, { params: id(job), body: { version: job.version } }),
  confirm: (job: CreationJob) =>
    call(creationEndpoints.confirm, {
      params: id(job),
      body: { version: job.version, inputHash: job.inputHash ?? '' },
    }),
  retry: (job: CreationJob) => call(creationEndpoints.retry, { params: id(job), body: { version: job.version } }),
  reconcile: (job: CreationJob, stepKey: string, platformId: string) =>
    call(creationEndpoints.reconcile, { params: id(job), body: { version: job.version, stepKey, platformId } }),
  recover: (job: CreationJob) => call(creationEndpoints.recover, { params: id(job), body: { version: job.version } }),
  cancel: (job: CreationJob) => call(creationEndpoints.cancel, { params: id(job), body: { version: job.version } }),
};
