import { describe, expect, it } from 'vitest';
import { railLabelSize, type Measure } from './railLabel';

// Half an em per character: a word of n characters at size s is n * s / 2 pixels wide.
const halfEm: Measure = (text, size) => (text.length * size) / 2;

describe('rail label size', () => {
  it.each([
    ['a short label stays at 11 px', 'Reports', 11],
    ['a word of 10 characters steps down to fit 50 px', 'Automation', 10],
    ['a long word takes the first size that fits', 'Optimization', 8],
    ['two words wrap onto two lines at full size', 'Data review', 11],
    ['three words that need three lines shrink to two', 'Long words here', 10],
    ['nothing fits: the smallest size', 'Internationalisation', 8],
  ])('%s', (_name, label, size) => expect(railLabelSize(label, halfEm)).toBe(size));
});
