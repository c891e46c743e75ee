// The weekly slot model of a dayparting plan, without React: the slot check, adding a slot from
// the editor's form, and what each cell of the Monday-first week grid shows.
import type { DaypartingPlan, DaypartingSlot, SlotAction } from '../../foundation/api/catalogue';

export const DAY_KEYS = ['sun', 'mon', 'tue', 'wed', 'thu', 'fri', 'sat'] as const;
/** Grid rows: Monday first, Sunday last, although Sunday is day 0. */
export const GRID_DAYS = [1, 2, 3, 4, 5, 6, 0] as const;
export const HOURS = Array.from({ length: 24 }, (_, h) => h);
export const ACTION_KEYS: Record<SlotAction, string> = {
  budget: 'set_daily_budget',
  pause: 'pause_campaign',
  resume: 'resume_delivery',
};

const isWhole = (v: unknown): v is number => typeof v === 'number' && Number.isInteger(v);

/** Valid when every slot stays within one day and no day-and-hour cell is covered twice. */
export function slotsValid(slots: readonly DaypartingSlot[]): boolean {
  const covered = new Set<number>();
  for (const s of slots) {
    if (!isWhole(s.day) || s.day < 0 || s.day > 6) return false;
    if (!isWhole(s.start) || !isWhole(s.end)) return false;
    if (s.start < 0 || s.end > 24 || s.end <= s.start) return false;
    for (let h = s.start; h < s.end; h += 1) {
      const cell = s.day * 24 + h;
      if (covered.has(cell)) return false;
      covered.add(cell);
    }
  }
  return true;
}

export interface SlotForm {
  day: number;
  start: string;
  end: string;
  action: SlotAction;
  amount: string;
}

export const INITIAL_FORM: SlotForm = {
  day: 1,
  start: '9',
  end: '18',
  action: 'budget',
  amount: '',
};

/** The form as a slot; empty hour fields count as 0. */
export function slotOfForm(form: SlotForm): DaypartingSlot {
  const hour = (text: string) => (text.trim() === '' ? 0 : Number(text));
  const slot: DaypartingSlot = {
    day: form.day,
    start: hour(form.start),
    end: hour(form.end),
    action: form.action,
  };
  if (form.action === 'budget') slot.amount = Number(form.amount);
  return slot;
}

export type AddResult =
  | { ok: true; slots: DaypartingSlot[] }
  | {
      ok: false;
      error:
        | 'enter_a_daily_budget_greater_than_zero'
        | 'invalid_or_overlapping_slot_remove_the_existing_slot_before_adding_a_replacement';
    };

/** Appends the form's slot when its budget and the whole list pass the checks. */
export function addSlot(slots: readonly DaypartingSlot[], form: SlotForm): AddResult {
  const slot = slotOfForm(form);
  if (slot.action === 'budget') {
    const amount = form.amount.trim() === '' ? NaN : Number(form.amount);
    if (!Number.isFinite(amount) || amount <= 0)
      return { ok: false, error: 'enter_a_daily_budget_greater_than_zero' };
  }
  const next = [...slots, slot];
  if (!slotsValid(next))
    return {
      ok: false,
      error: 'invalid_or_overlapping_slot_remove_the_existing_slot_before_adding_a_replacement',
    };
  return { ok: true, slots: next };
}

/** The slot covering a cell, with its index in the list. */
export function slotAt(slots: readonly DaypartingSlot[], day: number, hour: number): number {
  return slots.findIndex((s) => s.day === day && s.start <= hour && hour < s.end);
}

export type CellTint = 'warning' | 'primary' | 'neutral';

export interface CellView {
  text: string; // amount, "off", "on" key, or ''
  textKey: string | null; // translation key of the text, when it is one
  tint: CellTint;
  actionKey: string; // action label key, or "no_action"
}

export function cellView(slots: readonly DaypartingSlot[], day: number, hour: number): CellView {
  const i = slotAt(slots, day, hour);
  if (i < 0) return { text: '', textKey: null, tint: 'neutral', actionKey: 'no_action' };
  const s = slots[i];
  if (s.action === 'pause')
    return { text: '', textKey: 'off', tint: 'warning', actionKey: ACTION_KEYS.pause };
  if (s.action === 'resume')
    return { text: '', textKey: 'on', tint: 'primary', actionKey: ACTION_KEYS.resume };
  return {
    text: String(s.amount ?? ''),
    textKey: null,
    tint: 'primary',
    actionKey: ACTION_KEYS.budget,
  };
}

/** Editing from a cell: a covered cell takes its slot out of the list into the form. */
export function editFromCell(
  slots: readonly DaypartingSlot[],
  day: number,
  hour: number,
): { slots: DaypartingSlot[]; form: SlotForm } {
  const i = slotAt(slots, day, hour);
  if (i < 0)
    return {
      slots: [...slots],
      form: { day, start: String(hour), end: String(hour + 1), action: 'budget', amount: '' },
    };
  const s = slots[i];
  return {
    slots: slots.filter((_, k) => k !== i),
    form: {
      day: s.day,
      start: String(s.start),
      end: String(s.end),
      action: s.action,
      amount: s.amount === undefined ? '' : String(s.amount),
    },
  };
}

/** "pending" and "unknown" outcomes block editing and enabling until reconciled. */
export function isUncertain(plan: DaypartingPlan | null | undefined): boolean {
  const status = plan?.schedule?.lastExecution?.status;
  return status === 'pending' || status === 'unknown';
}

export const isSlotModel = (plan: DaypartingPlan | null | undefined) =>
  plan?.schedule?.version === 1;

/** The plan's next slot start after (weekday, hour) in its zone, for the note beside the grid. */
export function nextSlot(
  slots: readonly DaypartingSlot[],
  weekday: number,
  hour: number,
): DaypartingSlot | null {
  let best: DaypartingSlot | null = null;
  let bestDistance = Infinity;
  for (const s of slots) {
    let distance = (s.day - weekday) * 24 + (s.start - hour);
    if (distance <= 0) distance += 7 * 24;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = s;
    }
  }
  return best;
}

/** Weekday and hour now in an IANA zone (the browser's own when the zone is unknown). */
export function localWeekHour(
  zone: string | undefined,
  now: Date = new Date(),
): { weekday: number; hour: number } {
  try {
    const parts = new Intl.DateTimeFormat('en-US', {
      timeZone: zone,
      weekday: 'short',
      hour: 'numeric',
      hourCycle: 'h23',
    }).formatToParts(now);
    const wd = parts.find((p) => p.type === 'weekday')?.value ?? 'Sun';
    const hour = Number(parts.find((p) => p.type === 'hour')?.value ?? 0);
    return {
      weekday: ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'].indexOf(wd),
      hour: hour % 24,
    };
  } catch {
    return { weekday: now.getDay(), hour: now.getHours() };
  }
}
