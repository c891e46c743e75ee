// Both languages must offer the same keys in every namespace. The Chinese campaignDetail namespace
// may carry extra keys; everything else must match exactly.
import { readdirSync, readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';

const root = new URL('../public/locales/', import.meta.url).pathname;
const languages = ['zh-CN', 'en-US'];
const mayHaveExtraZhKeys = new Set(['campaignDetail']);

const flatten = (value, prefix = '') =>
  value && typeof value === 'object' && !Array.isArray(value)
    ? Object.entries(value).flatMap(([k, v]) => flatten(v, prefix ? `${prefix}.${k}` : k))
    : [prefix];

const load = (lng, ns) => JSON.parse(readFileSync(join(root, lng, `${ns}.json`), 'utf8'));

const namespaces = new Set(
  languages.flatMap((lng) =>
    existsSync(join(root, lng)) ? readdirSync(join(root, lng)).map((f) => f.replace(/\.json$/, '')) : [],
  ),
);
const problems = [];
for (const ns of namespaces) {
  const present = languages.filter((lng) => existsSync(join(root, lng, `${ns}.json`)));
  if (present.length !== languages.length) {
    problems.push(`${ns}: missing in ${languages.filter((l) => !present.includes(l)).join(', ')}`);
    continue;
  }
  const zh = new Set(flatten(load('zh-CN', ns)));
  const en = new Set(flatten(load('en-US', ns)));
  const missingInZh = [...en].filter((k) => !zh.has(k));
  const missingInEn = mayHaveExtraZhKeys.has(ns) ? [] : [...zh].filter((k) => !en.has(k));
  if (missingInZh.length) problems.push(`${ns}: zh-CN lacks ${missingInZh.join(', ')}`);
  if (missingInEn.length) problems.push(`${ns}: en-US lacks ${missingInEn.join(', ')}`);
}
if (problems.length) {
  console.error(problems.join('\n'));
  process.exit(1);
}
console.log(`locales: ${namespaces.size} namespaces agree in ${languages.join(' and ')}`);
