// Every endpoint the catalogue declares must be in the project's endpoint index
// (contract/endpoints.json at the repository root), so that the UI never calls what the contract
// does not list. Run `node scripts/contract-coverage.mjs` to print how much of the index the UI calls.
import { describe, expect, it } from 'vitest';
import { endpoints as index } from '../../../../contract/endpoints.json';
import type { Endpoint } from './endpoint';

// Every file of the catalogue folder, exported from its index or not.
const families = import.meta.glob<Record<string, unknown>>(
  ['./catalogue/*.ts', '!./catalogue/index.ts'],
  { eager: true },
);

const isEndpoint = (value: unknown): value is Endpoint =>
  !!value &&
  typeof value === 'object' &&
  typeof (value as Endpoint).method === 'string' &&
  typeof (value as Endpoint).path === 'string' &&
  Array.isArray((value as Endpoint).invalidates);

/** The endpoints declared in a family module: every endpoint-valued member of its exports. */
function declaredIn(module: Record<string, unknown>): Endpoint[] {
  return Object.values(module).flatMap((exported) =>
    exported && typeof exported === 'object' ? Object.values(exported).filter(isEndpoint) : [],
  );
}

// Parameter names differ between spellings ("{id}" / "{shopId}"); only their places count.
const signature = (method: string, path: string) =>
  `${method.toUpperCase()} ${path.replace(/\{[^}]*\}/g, '{}')}`;

const declared = Object.entries(families).flatMap(([file, module]) =>
  declaredIn(module).map((ep) => ({ file, ep, signature: signature(ep.method, ep.path) })),
);
const indexed = new Set(index.map((e) => signature(e.method, e.path)));

describe('endpoint catalogue against the endpoint index', () => {
  it('finds the families and their endpoints', () => {
    expect(Object.keys(families).length).toBeGreaterThan(3);
    expect(declared.map((d) => d.signature)).toContain('POST /auth/logout');
  });

  it('declares only endpoints that the index lists', () => {
    const missing = declared
      .filter((d) => !indexed.has(d.signature))
      .map((d) => `${d.signature} (${d.file})`);
    expect(missing).toEqual([]);
  });

  it('reports how much of the index the UI calls', () => {
    const called = new Set(declared.map((d) => d.signature).filter((s) => indexed.has(s)));
    const figure = `endpoints called by the UI / in the index: ${called.size} / ${indexed.size}`;
    if (process.env.TALVEX_CONTRACT_COVERAGE) console.log(figure);
    expect(called.size).toBeLessThanOrEqual(indexed.size);
  });
});
