// The product theme: the whole palette of the UI derived from four product colours, for the light
// and the dark variant. Pure, so the derivation is testable.

export interface ProductColours {
  identity: string;
  action: string;
  bright: string;
  tint: string;
}

/** One row per product of the family; this program uses "ads". */
export const PRODUCT_PALETTES: Record<string, ProductColours> = {
  ads: { identity: '#A45C3C', action: '#405D78', bright: '#9DBCD8', tint: '#F6EEE9' },
};

export type Variant = 'light' | 'dark';

const WHITE = '#FFFFFF';
const INK = '#14181D';

function channels(hex: string): [number, number, number] {
  const h = hex.replace('#', '');
  return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16)) as [number, number, number];
}

const hex2 = (n: number) => Math.max(0, Math.min(255, n)).toString(16).padStart(2, '0').toUpperCase();

/** Channel by channel: round(colour × (1 − ratio) + target × ratio). */
export function mix(colour: string, target: string, ratio: number): string {
  const c = channels(colour);
  const t = channels(target);
  return `#${c.map((v, i) => hex2(Math.round(v * (1 - ratio) + t[i] * ratio))).join('')}`;
}

/** "H S% L%" with two decimals, the component kit's form of a colour. */
export function hslTriplet(hex: string): string {
  const [r, g, b] = channels(hex).map((v) => v / 255);
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const l = (max + min) / 2;
  let h = 0;
  let s = 0;
  const d = max - min;
  if (d !== 0) {
    s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
    if (max === r) h = ((g - b) / d + (g < b ? 6 : 0)) * 60;
    else if (max === g) h = ((b - r) / d + 2) * 60;
    else h = ((r - g) / d + 4) * 60;
  }
  return `${h.toFixed(2)} ${(s * 100).toFixed(2)}% ${(l * 100).toFixed(2)}%`;
}

export const SHADES = [50, 100, 200, 300, 400, 500, 600, 700, 800, 900] as const;

const SHADE_RULES: Record<Variant, { ratios: number[]; light: string; deep: string }> = {
  // 50-500 towards `light`, 600-900 towards `deep`.
  light: { ratios: [0.94, 0.87, 0.73, 0.55, 0.29, 0.12, 0, 0.14, 0.29, 0.45], light: WHITE, deep: INK },
  dark: { ratios: [0.9, 0.82, 0.68, 0.49, 0.25, 0, 0.12, 0.28, 0.45, 0.64], light: INK, deep: WHITE },
};

export function shadesOf(colour: string, variant: Variant): Record<(typeof SHADES)[number], string> {
  const rule = SHADE_RULES[variant];
  const out = {} as Record<(typeof SHADES)[number], string>;
  SHADES.forEach((shade, i) => {
    out[shade] = mix(colour, shade <= 500 ? rule.light : rule.deep, rule.ratios[i]);
  });
  return out;
}

const NEUTRALS: Record<Variant, Record<string, string>> = {
  light: {
    background: '#F3F4F5',
    content1: '#FFFFFF',
    content2: '#F8F9FA',
    content3: '#ECEFF1',
    content4: '#DBE0E4',
    divider: '#DBE0E4',
    foreground: '#242C35',
  },
  dark: {
    background: '#14181D',
    content1: '#1C2127',
    content2: '#222930',
    content3: '#2C343D',
    content4: '#3A4550',
    divider: '#3A4550',
    foreground: '#E7EBEF',
  },
};

const DEFAULT_SCALE: Record<Variant, string[]> = {
  light: ['#F8F9FA', '#EEF1F3', '#DDE3E8', '#BAC5CE', '#7B8996', '#5E6C79', '#44515E', '#303C47', '#242C35', '#14181D'],
  dark: ['#1C2127', '#252D35', '#35404A', '#465461', '#748391', '#A3AFBA', '#CAD2DA', '#E7EBEF', '#F0F3F5', '#FFFFFF'],
};

const FIXED_SEMANTIC: Record<Variant, Record<string, string>> = {
  light: { secondary: '#536C85', success: '#287353', warning: '#895E19', danger: '#B13E46' },
  dark: { secondary: '#B5C4D5', success: '#89C9AE', warning: '#E0BD78', danger: '#F0A5A5' },
};

export const SEMANTIC = ['primary', 'secondary', 'success', 'warning', 'danger'] as const;

/** Token name → hexadecimal colour, for one variant. */
export function derivePalette(colours: ProductColours, variant: Variant): Record<string, string> {
  const p: Record<string, string> = { ...NEUTRALS[variant] };
  p.focus = variant === 'light' ? colours.action : colours.bright;
  const semantic: Record<string, string> = {
    primary: variant === 'light' ? colours.action : colours.bright,
    ...FIXED_SEMANTIC[variant],
  };
  const onColour = variant === 'light' ? WHITE : INK;
  for (const name of SEMANTIC) {
    p[name] = semantic[name];
    p[`${name}-foreground`] = onColour;
    const shades = shadesOf(semantic[name], variant);
    for (const shade of SHADES) p[`${name}-${shade}`] = shades[shade];
  }
  SHADES.forEach((shade, i) => {
    p[`default-${shade}`] = DEFAULT_SCALE[variant][i];
  });
  p.default = p['default-100'];
  p['default-foreground'] = p.foreground;
  return p;
}

/** The `--product-*` variables of one variant. */
export function productVariables(
  colours: ProductColours,
  palette: Record<string, string>,
  variant: Variant,
): Record<string, string> {
  return {
    '--product-identity': variant === 'light' ? colours.identity : mix(colours.identity, WHITE, 0.48),
    '--product-tint': variant === 'light' ? colours.tint : mix(colours.identity, INK, 0.8),
    '--product-action': palette.primary,
    '--product-ink': palette.foreground,
    '--product-canvas': palette.background,
    '--product-surface': palette.content1,
    '--product-border': palette.divider,
  };
}

/** Prefix of the component kit's HSL variables. */
export const KIT_PREFIX = '--talvex-';

const FONT_STACK =
  "'SF Pro Text', -apple-system, BlinkMacSystemFont, 'PingFang SC', 'Microsoft YaHei', sans-serif";

function block(selector: string, declarations: Record<string, string>): string {
  const body = Object.entries(declarations)
    .map(([k, v]) => `  ${k}: ${v};`)
    .join('\n');
  return `${selector} {\n${body}\n}`;
}

/** The style sheet of the product theme. */
export function productThemeCss(productId: string, colours: ProductColours): string {
  const S = `html[data-talvex-theme="${productId}"]`;
  const variantBlock = (variant: Variant, selector: string) => {
    const palette = derivePalette(colours, variant);
    const vars: Record<string, string> = { 'color-scheme': variant };
    for (const [token, value] of Object.entries(palette)) {
      vars[`--color-${token}`] = value;
      vars[`${KIT_PREFIX}${token}`] = hslTriplet(value);
    }
    return block(selector, { ...vars, ...productVariables(colours, palette, variant) });
  };
  return [
    variantBlock('light', `${S}:not(.dark)`),
    variantBlock('dark', `${S}.dark`),
    block(`${S} body`, {
      'background-color': 'var(--product-canvas)',
      color: 'var(--product-ink)',
      'font-family': FONT_STACK,
    }),
    block(`${S} :focus-visible`, {
      outline: '2px solid var(--product-action)',
      'outline-offset': '3px',
    }),
    block(`${S} .talvex-login-page`, { background: '#14181D' }),
    block(`${S} .talvex-login-glow`, { opacity: '0.14', animation: 'none' }),
    block(`${S} .talvex-login-glow--identity`, { background: colours.identity }),
    block(`${S} .talvex-login-glow--action`, { background: colours.action }),
    block(`${S} .talvex-login-submit`, {
      'background-color': 'var(--product-action)',
      color: '#FFFFFF',
    }),
    block(`${S} table`, { 'font-variant-numeric': 'tabular-nums' }),
    block(`${S} .mantine-Card-root, ${S} .talvex-card`, {
      border: '1px solid var(--product-border)',
    }),
    `@media (prefers-reduced-motion: reduce) {\n${block(`${S} *, ${S} *::before, ${S} *::after`, {
      'animation-duration': '0.01ms !important',
      'animation-iteration-count': '1 !important',
      'transition-duration': '0.01ms !important',
    })}\n}`,
  ].join('\n\n');
}
