// Start-up moments on the performance timeline, read by the start-up measurements.
export const MARKS = {
  translationsLoaded: 'talvex:translations-loaded',
  signInReady: 'talvex:sign-in-ready',
} as const;

/** Records a mark once; never fails. */
export function markTime(name: string): void {
  try {
    if (performance.getEntriesByName(name, 'mark').length === 0) performance.mark(name);
  } catch {
    /* no performance timeline */
  }
}
