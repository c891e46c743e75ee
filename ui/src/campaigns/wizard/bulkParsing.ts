// The wizard's bulk lists: keywords (one per line, or three tab-separated spreadsheet columns:
// keyword, match type, bid) and ASINs (one per line). Every line becomes an entry, issues or not, so
// the feedback can point at the line; saving is refused while any issue remains.
export type MatchType = 'EXACT' | 'PHRASE' | 'BROAD';
export const MATCH_TYPES: readonly MatchType[] = ['EXACT', 'PHRASE', 'BROAD'];
export const BULK_LIMIT = 100;

export type IssueCode = 'columns' | 'length' | 'words' | 'match' | 'bid' | 'duplicate' | 'limit' | 'asin';

export interface BulkIssue {
  line: number; // 1-based, blank lines counted
  code: IssueCode;
  value: string;
}

export interface KeywordEntry {
  line: number;
  text: string;
  match: string;
  bid: string;
}

export interface Parsed<T> {
  entries: T[];
  issues: BulkIssue[];
}

const MONEY = /^[0-9]{1,7}(\.[0-9]{1,2})?$/;
const ASIN = /^[A-Za-z0-9]{10}$/;
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f]/;

function lines(text: string): { line: number; raw: string }[] {
  return text.split(/\r?\n/).map((raw, i) => ({ line: i + 1, raw }));
}

export function validMoney(text: string): boolean {
  return MONEY.test(text) && Number(text) > 0;
}

export function parseKeywords(
  text: string,
  defaults: { match: MatchType; bid: string },
  brands = false,
): Parsed<KeywordEntry> {
  const entries: KeywordEntry[] = [];
  const issues: BulkIssue[] = [];
  const seen = new Set<string>();
  for (const { line, raw } of lines(text)) {
    if (raw.trim() === '') continue;
    const columns = raw.split('\t').map((c) => c.trim());
    const keyword = columns[0] ?? '';
    const match = (columns[1] || defaults.match).toUpperCase();
    const bid = columns[2] || defaults.bid;
    const issue = (code: IssueCode) => issues.push({ line, code, value: keyword });
    if (columns.length > 3) issue('columns');
    if (keyword === '' || [...keyword].length > 80 || CONTROL.test(keyword)) issue('length');
    if (brands && keyword.split(/\s+/).filter(Boolean).length > 10) issue('words');
    if (!(MATCH_TYPES as readonly string[]).includes(match)) issue('match');
    if (!validMoney(bid)) issue('bid');
    const key = `${keyword.toLocaleLowerCase('en-US')}\t${match}`;
    if (seen.has(key)) issue('duplicate');
    seen.add(key);
    entries.push({ line, text: keyword, match, bid });
    if (entries.length > BULK_LIMIT) issue('limit');
  }
  return { entries, issues };
}

export function parseAsins(text: string): Parsed<{ line: number; asin: string }> {
  const entries: { line: number; asin: string }[] = [];
  const issues: BulkIssue[] = [];
  const seen = new Set<string>();
  for (const { line, raw } of lines(text)) {
    const asin = raw.trim().toUpperCase();
    if (asin === '') continue;
    if (!ASIN.test(asin)) issues.push({ line, code: 'asin', value: asin });
    if (seen.has(asin)) issues.push({ line, code: 'duplicate', value: asin });
    seen.add(asin);
    entries.push({ line, asin });
    if (entries.length > BULK_LIMIT) issues.push({ line, code: 'limit', value: asin });
  }
  return { entries, issues };
}

/** The text without the lines flagged as duplicates (the first of each group stays). */
export function dedupe(text: string, issues: BulkIssue[]): string {
  const drop = new Set(issues.filter((i) => i.code === 'duplicate').map((i) => i.line));
  return lines(text)
    .filter(({ line }) => !drop.has(line))
    .map(({ raw }) => raw)
    .join('\n');
}

/** One line per SKU, trimmed, blanks dropped. */
export function parseSkus(text: string): string[] {
  return text
    .split(/\r?\n/)
    .map((s) => s.trim())
    .filter(Boolean);
}
