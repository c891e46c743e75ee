import { describe, expect, it } from 'vitest';
import { applyProductTheme } from './productTheme';
import { derivePalette, hslTriplet, mix, PRODUCT_PALETTES } from './palette';

const ads = PRODUCT_PALETTES.ads;

describe('product palette', () => {
  const light = derivePalette(ads, 'light');
  const dark = derivePalette(ads, 'dark');

  it.each([
    // primary-50: action mixed 0.94 towards white, channel by channel.
    ['light primary-50', light['primary-50'], '#F4F5F7'],
    ['light primary-600 is the action colour', light['primary-600'], '#405D78'],
    ['light primary-900', light['primary-900'], mix('#405D78', '#14181D', 0.45)],
    ['dark primary-500 is the bright colour', dark['primary-500'], '#9DBCD8'],
    ['dark primary-50', dark['primary-50'], '#222830'],
    ['dark danger-600', dark['danger-600'], '#F2B0B0'],
    ['dark default', dark.default, '#252D35'],
    ['light focus', light.focus, '#405D78'],
  ])('%s', (_name, actual, expected) => expect(actual).toBe(expected));

  it('writes HSL triplets with two decimals', () => {
    expect(hslTriplet('#405D78')).toBe('208.93 30.43% 36.08%');
    expect(hslTriplet('#FFFFFF')).toBe('0.00 0.00% 100.00%');
  });

  it('writes both variants into the product theme style element once', () => {
    applyProductTheme('ads');
    applyProductTheme('ads');
    const styles = document.querySelectorAll('style#talvex-product-theme');
    expect(styles).toHaveLength(1);
    const css = styles[0].textContent ?? '';
    expect(document.documentElement.getAttribute('data-talvex-theme')).toBe('ads');
    expect(css).toContain('html[data-talvex-theme="ads"]:not(.dark) {');
    expect(css).toContain('html[data-talvex-theme="ads"].dark {');
    expect(css).toContain('--color-primary-600: #405D78;');
    expect(css).toContain('--talvex-primary-600: 208.93 30.43% 36.08%;');
    expect(css).toContain(`--product-identity: ${mix('#A45C3C', '#FFFFFF', 0.48)};`);
    expect(css).toMatch(/prefers-reduced-motion: reduce[\s\S]*0\.01ms/);
  });
});
