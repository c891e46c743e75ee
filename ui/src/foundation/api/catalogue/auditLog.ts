// The operation log: every change to advertising objects with its before and after values.
import { call, endpoint } from '../endpoint';
import { optionalQuery } from '../query';

export interface AuditEntry {
  id: string;
  entityKind?: string;
  entityId?: string;
  targetKind?: string;
  accountId?: string;
  action?: string;
  source?: string | null;
  result?: string | null;
  performedAt?: string | null;
  performedBy?: string | null;
  beforeData?: Record<string, unknown> | null;
  afterData?: Record<string, unknown> | null;
}

export interface AuditQuery {
  accountId?: string;
  targetKind?: string;
  entityKind?: string;
  entityId?: string;
  limit?: number;
}

export const auditLogKeys = {
  all: ['audit-log'] as const,
};

export const auditLogEndpoints = {
  list: endpoint<AuditEntry[]>()('GET', '/ads/audit-log'),
};

export const auditLogApi = {
  list: (q: AuditQuery) =>
    call(auditLogEndpoints.list, {
      query: optionalQuery([
        ['accountId', q.accountId],
        ['targetKind', q.targetKind],
        ['entityKind', q.entityKind],
        ['entityId', q.entityId],
        ['limit', q.limit],
      ]),
    }),
};
