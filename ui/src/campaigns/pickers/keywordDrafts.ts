// Keywords typed one per line, crossed with the chosen match types, as creation requests.
export type KeywordMatch = 'exact' | 'phrase' | 'broad' | 'exact_negative' | 'phrase_negative';

export interface KeywordDraft {
  keywordText: string;
  matchType: KeywordMatch;
}

/** Lines trimmed, inner spaces folded, blanks and repeats (any case) dropped. */
export function keywordLines(text: string): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim().replace(/\s+/g, ' ');
    const key = line.toLowerCase();
    if (!line || seen.has(key)) continue;
    seen.add(key);
    out.push(line);
  }
  return out;
}

export function keywordDrafts(text: string, matchTypes: readonly KeywordMatch[]): KeywordDraft[] {
  return keywordLines(text).flatMap((keywordText) => matchTypes.map((matchType) => ({ keywordText, matchType })));
}

/** Short phrases from product titles, offered as keywords: the first words of each title, lower case. */
export function titleSuggestions(titles: readonly string[], taken: readonly string[], limit = 12): string[] {
  const known = new Set(taken.map((t) => t.toLowerCase()));
  const out: string[] = [];
  for (const title of titles) {
    const words = title.toLowerCase().replace(/[^\p{L}\p{N} ]+/gu, ' ').split(/\s+/).filter(Boolean);
    for (const n of [2, 3]) {
      if (words.length < n) continue;
      const phrase = words.slice(0, n).join(' ');
      if (!known.has(phrase)) {
        known.add(phrase);
        out.push(phrase);
      }
    }
    if (out.length >= limit) break;
  }
  return out.slice(0, limit);
}
