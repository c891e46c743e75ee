// CSV of the loaded report rows: UTF-8 with a byte-order mark (so spreadsheets read Chinese
// names), every field quoted with inner quotes doubled, CR LF line ends, and a leading apostrophe
// on text a spreadsheet would run as a formula. Values stay raw: ACOS a ratio, money unformatted.
import type { ReportRow } from '../../foundation/api/catalogue/reports';

export const CSV_COLUMNS = [
  'date',
  'reportKind',
  'dimension',
  'impressions',
  'clicks',
  'spend',
  'sales',
  'orders',
  'acos',
] as const;

const FORMULA_START = /^[=+@\-\t\r]/;

/** One quoted field; null and absent are empty. */
export function csvField(value: unknown): string {
  let text = value === null || value === undefined ? '' : String(value);
  if (typeof value !== 'number' && FORMULA_START.test(text)) text = `'${text}`;
  return `"${text.replace(/"/g, '""')}"`;
}

export function reportCsv(rows: readonly ReportRow[]): string {
  const lines = [CSV_COLUMNS.map(csvField).join(',')];
  for (const row of rows) {
    const r = row as unknown as Record<string, unknown>;
    lines.push(CSV_COLUMNS.map((c) => csvField(r[c])).join(','));
  }
  return '\uFEFF' + lines.join('\r\n') + '\r\n';
}

export function csvFileName(kind: string, from: string, to: string): string {
  return `${kind}-${from}-${to}.csv`;
}

/** Offers the text as a download; the temporary link is released a second later. */
export function downloadCsv(text: string, fileName: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: 'text/csv;charset=utf-8' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = fileName;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}
