// Rail group labels sit in a 56-pixel button; each word must fit inside it with a few pixels to
// spare at both sides, on at most two lines.

export const RAIL_BUTTON_WIDTH = 56;
export const RAIL_LABEL_INSET = 3;
// Long English words ("connections") need the small end in the default sans-serif font.
const SIZES = [11, 10.5, 10, 9.5, 9, 8.5, 8];

/** Width in pixels of a text at a font size. */
export type Measure = (text: string, sizePx: number) => number;

const isWide = (ch: string) => /[\u2e80-\u9fff\uac00-\ud7af\uff00-\uffef]/.test(ch);

/** A font-free estimate: CJK characters are one em wide, others a bit over half. */
export const estimateWidth: Measure = (text, size) =>
  [...text].reduce((w, ch) => w + (isWide(ch) ? 1 : ch === ' ' ? 0.3 : 0.55) * size, 0);

let canvasMeasure: Measure | null | undefined;
/** Measures with the page's own font where a 2D canvas is available, else estimates. */
function pageMeasure(): Measure {
  if (canvasMeasure === undefined) {
    canvasMeasure = null;
    if (typeof OffscreenCanvas !== 'undefined' && typeof document !== 'undefined') {
      const ctx = new OffscreenCanvas(1, 1).getContext('2d');
      const family = getComputedStyle(document.body).fontFamily || 'sans-serif';
      if (ctx)
        canvasMeasure = (text, size) => {
          ctx.font = `${size}px ${family}`;
          // The label's letter spacing (-0.2 px) is left out: the fit errs on the wide side.
          return ctx.measureText(text).width;
        };
    }
  }
  return canvasMeasure ?? estimateWidth;
}

/** Lines of a label when wrapped at spaces into the width; a word wider than it is one line. */
function wrap(label: string, size: number, width: number, measure: Measure): string[] {
  const lines: string[] = [];
  for (const word of label.split(/\s+/).filter(Boolean)) {
    const last = lines[lines.length - 1];
    if (last !== undefined && measure(`${last} ${word}`, size) <= width)
      lines[lines.length - 1] = `${last} ${word}`;
    else lines.push(word);
  }
  return lines;
}

/** The largest font size at which the label fits the button on one or two lines. */
export function railLabelSize(label: string, measure: Measure = pageMeasure()): number {
  const width = RAIL_BUTTON_WIDTH - 2 * RAIL_LABEL_INSET;
  for (const size of SIZES) {
    const lines = wrap(label, size, width, measure);
    if (lines.length <= 2 && lines.every((line) => measure(line, size) <= width)) return size;
  }
  return SIZES[SIZES.length - 1];
}
