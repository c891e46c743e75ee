// The two report cells of an account row, from the account's newest report tasks.

export interface ReportTask {
  status?: string;
  updatedAt?: number | string | null;
  queueUnavailable?: boolean;
}

export type ReportStatus = 'noHistory' | 'completed' | 'failed' | 'pending' | 'unknown';

export interface ReportCells {
  status: ReportStatus;
  /** `updatedAt` of the newest completed task, or null. */
  importedAt: number | string | null;
  queueUnavailable: boolean;
}

/** Epoch ms of a task's `updatedAt`; values that do not parse or are not positive sort last. */
function sortKey(value: ReportTask['updatedAt']): number {
  const ms = typeof value === 'number' ? value : typeof value === 'string' ? Date.parse(value) : NaN;
  return Number.isFinite(ms) && ms > 0 ? ms : -Infinity;
}

function statusOf(task: ReportTask): ReportStatus {
  switch (task.status) {
    case 'completed':
      return 'completed';
    case 'failed':
      return 'failed';
    case 'waiting':
    case 'active':
    case 'delayed':
      return 'pending';
    default:
      return 'unknown';
  }
}

export function reportCells(tasks: readonly ReportTask[]): ReportCells {
  const sorted = [...tasks].sort((a, b) => sortKey(b.updatedAt) - sortKey(a.updatedAt));
  const completed = sorted.find((t) => t.status === 'completed');
  return {
    status: sorted.length === 0 ? 'noHistory' : statusOf(sorted[0]),
    importedAt: completed?.updatedAt ?? null,
    queueUnavailable: tasks.some((t) => t.queueUnavailable === true),
  };
}
