// The component kit reads the product palette through its CSS variables, so both variants and any
// later palette change apply without rebuilding the theme.
import { createTheme, type CSSVariablesResolver, type MantineColorsTuple } from '@mantine/core';
import { SHADES } from './palette';

const scale = (name: string) =>
  SHADES.map((shade) => `var(--color-${name}-${shade})`) as unknown as MantineColorsTuple;

export const mantineTheme = createTheme({
  primaryColor: 'primary',
  // Light: shade 600 is the action colour itself; dark: shade 500 is the bright colour.
  primaryShade: { light: 6, dark: 5 },
  colors: {
    primary: scale('primary'),
    secondary: scale('secondary'),
    success: scale('success'),
    warning: scale('warning'),
    danger: scale('danger'),
    red: scale('danger'),
    green: scale('success'),
    yellow: scale('warning'),
    gray: scale('default'),
    // Dark-scheme surfaces and text, from the dark neutral scale (lightest first).
    dark: [700, 600, 500, 400, 300, 200, 100, 50, 50, 50].map(
      (shade) => `var(--color-default-${shade})`,
    ) as unknown as MantineColorsTuple,
  },
  fontFamily:
    "'SF Pro Text', -apple-system, BlinkMacSystemFont, 'PingFang SC', 'Microsoft YaHei', sans-serif",
  defaultRadius: 'md',
});

const shared = {
  '--mantine-color-body': 'var(--color-content1)',
  '--mantine-color-text': 'var(--color-foreground)',
  '--mantine-color-default': 'var(--color-content1)',
  '--mantine-color-default-hover': 'var(--color-default-100)',
  '--mantine-color-default-color': 'var(--color-foreground)',
  '--mantine-color-default-border': 'var(--color-divider)',
  '--mantine-color-dimmed': 'var(--color-default-500)',
  '--mantine-color-placeholder': 'var(--color-default-400)',
  '--mantine-color-anchor': 'var(--color-primary)',
};

export const cssVariablesResolver: CSSVariablesResolver = () => ({
  variables: {},
  light: shared,
  dark: shared,
});
