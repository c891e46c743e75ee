// Draws the avatar presets of the user menu with DiceBear, locally, into public/avatars/. The output
// is deterministic (style + seed), so the generated files are kept in the tree and this script only
// needs to run again when the preset list changes.
import { createAvatar } from '@dicebear/core';
import { glass, notionists, shapes } from '@dicebear/collection';
import { mkdirSync, writeFileSync } from 'node:fs';

// prettier-ignore
export const SEEDS = [
  'Sara', 'Alex', 'Mia', 'Leo', 'Kenji', 'Yui', 'Tom', 'Ana', 'Bob', 'Cara',
  'Dan', 'Eve', 'Finn', 'Gigi', 'Hana', 'Ian', 'Joy', 'Kai', 'Luna', 'Max',
  'Nora', 'Omar', 'Pia', 'Quin', 'Rin', 'Sky', 'Tara', 'Uma', 'Vik', 'Wren',
];
const PEOPLE_BACKGROUNDS = ['ecfccb', 'd1fae5', 'e0e7ff', 'fae8ff', 'fee2e2', 'dbeafe', 'fef3c7'];
const styles = { notionists, shapes, glass };

const out = new URL('../public/avatars/', import.meta.url);
mkdirSync(out, { recursive: true });
let written = 0;
SEEDS.forEach((seed, i) => {
  const people = createAvatar(notionists, { seed, backgroundColor: PEOPLE_BACKGROUNDS });
  writeFileSync(new URL(`notionists-${seed}.svg`, out), people.toString());
  // Abstract set: "shapes" for the 1st, 3rd, 5th … seed, "glass" for the others.
  const style = i % 2 === 0 ? 'shapes' : 'glass';
  writeFileSync(
    new URL(`${style}-${seed}.svg`, out),
    createAvatar(styles[style], { seed }).toString(),
  );
  written += 2;
});
console.log(`avatars: ${written} presets in ${out.pathname}`);
