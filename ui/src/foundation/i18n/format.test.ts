import { describe, expect, it } from 'vitest';
import {
  currencyLabel,
  formatCount,
  formatDateTime,
  formatMoney,
  formatRatio,
  formatRelativeTime,
} from './format';
import { chooseLanguage } from './i18n';

describe('formatting rules', () => {
  it.each([
    [formatMoney(1234.5), '$1,234.50'],
    [formatMoney(0), '$0.00'],
    [formatMoney(null), '—'],
    [formatRatio(0.1234), '12.34%'],
    [formatRatio(undefined), '—'],
    [formatCount(1234567), '1,234,567'],
    [formatCount(Number.NaN), '—'],
    [currencyLabel('Spend', 'USD'), 'Spend(US$)'],
    [currencyLabel('Spend', 'EUR'), 'Spend(€)'],
    [currencyLabel('Spend', 'usd'), 'Spend(usd)'],
    [currencyLabel('Spend', null), 'Spend'],
    [formatDateTime(null, 'UTC'), '—'],
    [formatDateTime('not a date', 'UTC'), '—'],
  ])('%s', (actual, expected) => expect(actual).toBe(expected));

  it('reads small numbers as seconds and large ones as milliseconds', () => {
    expect(formatDateTime(1_700_000_000, 'UTC', 'en-US')).toBe(formatDateTime(1_700_000_000_000, 'UTC', 'en-US'));
  });

  const now = Date.parse('2024-05-10T12:00:00Z');
  it.each([
    ['2024-05-10T11:59:30Z', '刚刚'],
    ['2024-05-10T11:01:00Z', '59 分钟前'],
    ['2024-05-10T09:00:00Z', '3 小时前'],
    ['2024-05-09T11:00:00Z', '1 天前'],
    ['', ''],
    ['garbage', ''],
  ])('relative time of %s', (at, expected) => expect(formatRelativeTime(at, now)).toBe(expected));
});

describe('language choice', () => {
  it('starts in Chinese and writes the choice back; keeps a stored language', () => {
    localStorage.clear();
    expect(chooseLanguage()).toBe('zh-CN');
    expect(localStorage.getItem('talvex_ads_lang')).toBe('zh-CN');
    localStorage.setItem('talvex_ads_lang', 'en-US');
    expect(chooseLanguage()).toBe('en-US');
  });
});
