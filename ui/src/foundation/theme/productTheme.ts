import { PRODUCT_PALETTES, productThemeCss } from './palette';

export const PRODUCT_THEME_STYLE_ID = 'talvex-product-theme';

/** Marks the root element with the product and writes the product theme's style element. */
export function applyProductTheme(productId: string, doc: Document = document): void {
  const colours = PRODUCT_PALETTES[productId];
  if (!colours) return;
  doc.documentElement.setAttribute('data-talvex-theme', productId);
  let style = doc.getElementById(PRODUCT_THEME_STYLE_ID) as HTMLStyleElement | null;
  if (!style) {
    style = doc.createElement('style');
    style.id = PRODUCT_THEME_STYLE_ID;
    doc.head.appendChild(style);
  }
  style.textContent = productThemeCss(productId, colours);
}
