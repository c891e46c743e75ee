// Match types as the lists show them: any letter case, with or without underscores, and both
// word orders of the negative kinds read as one text key.
export type MatchTypeKey = 'exact' | 'phrase' | 'broad' | 'negativeExact' | 'negativePhrase';

export function matchTypeKey(value: string): string {
  const plain = value.replace(/_/g, '').toLowerCase();
  if (plain === 'negativeexact' || plain === 'exactnegative') return 'negativeExact';
  if (plain === 'negativephrase' || plain === 'phrasenegative') return 'negativePhrase';
  return plain;
}

export function isNegativeMatch(value: string): boolean {
  const key = matchTypeKey(value);
  return key === 'negativeExact' || key === 'negativePhrase';
}
