import { defineConfig } from 'vitest/config';

// End-to-end tiers: real local server, real Chromium or the real shell. One file at a time, since
// they share the display and the machine's two cores.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 120_000,
  },
});
