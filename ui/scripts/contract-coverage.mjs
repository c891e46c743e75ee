#!/usr/bin/env node
// Prints how many of the endpoints in contract/endpoints.json the UI's catalogue calls. Runs the
// catalogue's contract test (no build needed); fails when the catalogue calls an unlisted endpoint.
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const uiDir = fileURLToPath(new URL('..', import.meta.url));
const run = spawnSync(
  'npx',
  ['vitest', 'run', 'src/foundation/api/contract.test.ts', '--reporter=dot'],
  { cwd: uiDir, encoding: 'utf8', env: { ...process.env, TALVEX_CONTRACT_COVERAGE: '1' } },
);
const output = `${run.stdout}\n${run.stderr}`;
const figure = output.match(/endpoints called by the UI \/ in the index: \d+ \/ \d+/);
if (run.status !== 0 || !figure) {
  process.stderr.write(output);
  process.exit(run.status || 1);
}
console.log(figure[0]);
