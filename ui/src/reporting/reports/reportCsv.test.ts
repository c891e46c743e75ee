import { describe, expect, it } from 'vitest';
import type { ReportRow } from '../../foundation/api/catalogue/reports';
import { csvField, csvFileName, reportCsv } from './reportCsv';

describe('csvField', () => {
  it.each([
    ['plain text', 'shoes', '"shoes"'],
    ['a comma and Chinese stay in one quoted cell', '新品推广, 旗舰', '"新品推广, 旗舰"'],
    ['inner quotes are doubled', 'say "hi"', '"say ""hi"""'],
    ['a formula gets an apostrophe', '=SUM(A1)', '"\'=SUM(A1)"'],
    ['plus, at, minus, tab and CR starts too', '+1', '"\'+1"'],
    ['at sign', '@cmd', '"\'@cmd"'],
    ['text minus', '-x', '"\'-x"'],
    ['tab start', '\tx', '"\'\tx"'],
    ['CR start', '\rx', '"\'\rx"'],
    ['a negative number is not text', -5, '"-5"'],
    ['a ratio stays raw', 0.25, '"0.25"'],
    ['null is empty', null, '""'],
    ['absent is empty', undefined, '""'],
  ])('%s', (_name, value, expected) => {
    expect(csvField(value)).toBe(expected);
  });
});

describe('reportCsv', () => {
  const row: ReportRow = {
    date: '2024-05-01',
    reportKind: 'sp_campaigns',
    dimension: '新品推广, "旗舰" 系列',
    impressions: 1200,
    clicks: 30,
    spend: 12.5,
    sales: null,
    orders: null,
    acos: null,
  };

  it('starts with a BOM, quotes every field and ends lines with CR LF', () => {
    const text = reportCsv([row]);
    expect(
      text.startsWith(
        '\uFEFF"date","reportKind","dimension","impressions","clicks","spend","sales","orders","acos"\r\n',
      ),
    ).toBe(true);
    expect(text.slice(1).split('\r\n')).toEqual([
      '"date","reportKind","dimension","impressions","clicks","spend","sales","orders","acos"',
      '"2024-05-01","sp_campaigns","新品推广, ""旗舰"" 系列","1200","30","12.5","","",""',
      '',
    ]);
  });

  it('names the file by kind and dates', () => {
    expect(csvFileName('sp_keywords', '2024-05-01', '2024-05-07')).toBe(
      'sp_keywords-2024-05-01-2024-05-07.csv',
    );
  });
});
