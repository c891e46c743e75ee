import { describe, expect, it } from 'vitest';
import type { DaypartingSlot } from '../../foundation/api/catalogue';
import {
  addSlot,
  cellView,
  editFromCell,
  GRID_DAYS,
  INITIAL_FORM,
  nextSlot,
  slotsValid,
} from './slots';

const slot = (
  day: number,
  start: number,
  end: number,
  action: DaypartingSlot['action'] = 'pause',
  amount?: number,
) => ({ day, start, end, action, ...(amount === undefined ? {} : { amount }) }) as DaypartingSlot;

describe('slot check', () => {
  it.each([
    ['adjacent slots', [slot(1, 9, 12), slot(1, 12, 14)], true],
    ['up to midnight', [slot(1, 22, 24)], true],
    ['overlapping', [slot(1, 11, 14), slot(1, 9, 12)], false],
    ['end past midnight', [slot(1, 22, 25)], false],
    ['end equal to start', [slot(1, 9, 9)], false],
    ['negative start', [slot(1, -1, 3)], false],
    ['day 7', [slot(7, 1, 3)], false],
    ['fractional hour', [slot(1, 1.5, 3)], false],
    ['same hours on two days', [slot(1, 9, 12), slot(2, 9, 12)], true],
  ])('%s', (_, slots, valid) => {
    expect(slotsValid(slots)).toBe(valid);
  });

  it('adds a slot only with a budget above zero and without overlap', () => {
    const held = [slot(1, 11, 14)];
    expect(addSlot(held, { ...INITIAL_FORM, start: '9', end: '12', amount: '5' })).toEqual({
      ok: false,
      error: 'invalid_or_overlapping_slot_remove_the_existing_slot_before_adding_a_replacement',
    });
    expect(addSlot([], { ...INITIAL_FORM, amount: '0' })).toEqual({
      ok: false,
      error: 'enter_a_daily_budget_greater_than_zero',
    });
    expect(addSlot([], { ...INITIAL_FORM, amount: '' }).ok).toBe(false);
    const paused = addSlot(held, { ...INITIAL_FORM, action: 'pause', start: '14', end: '16' });
    expect(paused).toEqual({ ok: true, slots: [held[0], slot(1, 14, 16)] });
    // Empty hour fields count as 0: 0–0 is not a slot.
    expect(addSlot([], { ...INITIAL_FORM, action: 'resume', start: '', end: '' }).ok).toBe(false);
  });
});

describe('week grid cells', () => {
  const slots = [slot(1, 9, 12, 'budget', 50), slot(0, 0, 6, 'pause'), slot(6, 20, 22, 'resume')];

  it('lists Monday first and Sunday last', () => {
    expect(GRID_DAYS[0]).toBe(1);
    expect(GRID_DAYS[6]).toBe(0);
  });

  it.each([
    [1, 10, { text: '50', textKey: null, tint: 'primary', actionKey: 'set_daily_budget' }],
    [0, 0, { text: '', textKey: 'off', tint: 'warning', actionKey: 'pause_campaign' }],
    [6, 21, { text: '', textKey: 'on', tint: 'primary', actionKey: 'resume_delivery' }],
    [1, 12, { text: '', textKey: null, tint: 'neutral', actionKey: 'no_action' }],
  ])('day %i hour %i', (day, hour, view) => {
    expect(cellView(slots, day, hour)).toEqual(view);
  });

  it('a covered cell moves its slot into the form; an empty one presets an hour of budget', () => {
    const covered = editFromCell(slots, 1, 11);
    expect(covered.slots).toEqual([slots[1], slots[2]]);
    expect(covered.form).toEqual({ day: 1, start: '9', end: '12', action: 'budget', amount: '50' });
    const empty = editFromCell(slots, 3, 23);
    expect(empty.slots).toEqual(slots);
    expect(empty.form).toEqual({ day: 3, start: '23', end: '24', action: 'budget', amount: '' });
  });

  it('names the next slot, wrapping over the week', () => {
    expect(nextSlot(slots, 1, 9)).toEqual(slots[2]);
    expect(nextSlot(slots, 6, 22)).toEqual(slots[1]);
    expect(nextSlot([], 1, 1)).toBeNull();
  });
});
