// The portfolio dialog's rules and the request ids of portfolio changes.
export type Policy = 'NO_CAP' | 'MONTHLY_RECURRING' | 'DATE_RANGE';

export interface PortfolioForm {
  name: string;
  policy: Policy;
  cap: string;
  start: string;
  end: string;
}

/** 21 hexadecimal characters: the start of a random UUID without hyphens. */
export function newRequestId(): string {
  return crypto.randomUUID().replace(/-/g, '').slice(0, 21);
}

export function formValid(f: PortfolioForm, confirmed: boolean): boolean {
  if (!confirmed || !f.name.trim() || [...f.name].length > 255) return false;
  if (f.policy === 'NO_CAP') return true;
  const cap = Number(f.cap);
  if (!f.cap.trim() || !Number.isFinite(cap) || cap <= 0) return false;
  if (f.policy === 'MONTHLY_RECURRING') return true;
  return !!f.start && !!f.end && f.end >= f.start;
}

/** Campaigns shown under a portfolio filter: all, unassigned (`none`) or one portfolio's. */
export function campaignsIn<T extends { portfolioId?: string | null }>(rows: T[], filter: string): T[] {
  if (filter === 'all') return rows;
  if (filter === 'none') return rows.filter((r) => !r.portfolioId);
  return rows.filter((r) => r.portfolioId === filter);
}
