export { ResourceTable } from './ResourceTable';
export type * from './types';
export { COLPREFS_PREFIX, colPrefsKey } from './columnPrefs';
