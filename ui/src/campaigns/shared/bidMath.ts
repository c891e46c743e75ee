// The bid dialog's rules: a fixed bid, a percentage change, or a bid suggested from a target ACoS;
// computed bids never fall below the platform floor of 0.02 and are handed over in cents.

export type BidMode = 'fixed' | 'percent' | 'acos';
export type BidDirection = 'up' | 'down';

export const BID_FLOOR = 0.02;
export const PLACEMENT_MAX = 900;

export interface BidInputs {
  mode: BidMode;
  currentBid: number;
  /** Current ACoS as a fraction. */
  currentAcos?: number | null;
  fixedText: string;
  direction: BidDirection;
  percentText: string;
  targetAcosText: string;
}

const num = (text: string): number | null => {
  if (text.trim() === '') return null;
  const n = Number(text);
  return Number.isFinite(n) ? n : null;
};

export const roundCents = (value: number): number => Math.round(value * 100) / 100;

/** The prefill of the fixed-bid field. */
export const fixedPrefill = (currentBid: number): string =>
  currentBid > 0 ? currentBid.toFixed(2) : '0.50';

export const hasUsableAcos = (acos?: number | null): acos is number =>
  typeof acos === 'number' && Number.isFinite(acos) && acos > 0;

/**
 * The new bid, or null while there is none. A fixed bid must be above 0: a zero or negative bid
 * would stop the keyword from serving at all, which no one means by "set the bid".
 */
export function newBid(i: BidInputs): number | null {
  switch (i.mode) {
    case 'fixed': {
      const v = num(i.fixedText);
      return v !== null && v > 0 ? v : null;
    }
    case 'percent': {
      const p = num(i.percentText);
      if (p === null || !(i.currentBid > 0)) return null;
      const factor = i.direction === 'up' ? 1 + p / 100 : 1 - p / 100;
      return Math.max(BID_FLOOR, i.currentBid * factor);
    }
    case 'acos': {
      const target = num(i.targetAcosText);
      if (target === null || target <= 0 || !hasUsableAcos(i.currentAcos) || !(i.currentBid > 0))
        return null;
      return Math.max(BID_FLOOR, i.currentBid * (target / 100 / i.currentAcos));
    }
  }
}

/** A placement uplift in percent: a number clamped to 0..900, 0 when the text is no number. */
export function placementValue(text: string | number | null | undefined): number {
  const n = typeof text === 'number' ? text : Number(String(text ?? '').trim() || NaN);
  if (!Number.isFinite(n)) return 0;
  return Math.min(PLACEMENT_MAX, Math.max(0, n));
}
