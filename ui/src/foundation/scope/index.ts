export {
  AdsScopeProvider,
  useAdsScope,
  useOptionalAdsScope,
  ACCOUNTS_KEY,
  PROFILES_KEY,
} from './AdsScopeProvider';
export type { AdsScopeValue } from './AdsScopeProvider';
export { ScopeBar } from './ScopeBar';
export type { ScopeBarProps } from './ScopeBar';
export { DateRangeControl } from './DateRangeControl';
export { WorkbenchReadiness } from './WorkbenchReadiness';
export * from './scopeModel';
export * from './dates';
export * from './datePresets';
