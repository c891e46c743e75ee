export { applyProductTheme, PRODUCT_THEME_STYLE_ID } from './productTheme';
export { derivePalette, hslTriplet, mix, PRODUCT_PALETTES, productThemeCss, shadesOf } from './palette';
export type { ProductColours, Variant } from './palette';
export {
  applyResolvedTheme,
  readPreference,
  resolveTheme,
  THEME_KEY,
  ThemePreferenceProvider,
  useResolvedTheme,
  useTheme,
} from './ThemeProvider';
export type { ResolvedTheme, ThemeContextValue, ThemePreference } from './ThemeProvider';
export { cssVariablesResolver, mantineTheme } from './mantineTheme';
export { FRAME_TOKENS, PRODUCT_FRAME_TOKENS } from './frameTokens';
export type { FrameTokens } from './frameTokens';
