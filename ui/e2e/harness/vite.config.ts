// Harness pages for the browser tests, built apart from the product bundle into build/e2e-harness
// and served beside the built UI under /__harness/.
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';

const buildDir =
  process.env.TALVEX_BUILD_DIR ?? fileURLToPath(new URL('../../../build', import.meta.url));

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  base: './',
  plugins: [react()],
  define: {
    __API_BASE__: JSON.stringify(process.env.API_BASE ?? 'http://127.0.0.1:8787/api/v1'),
    __MOCK_AUTH__: JSON.stringify('false'),
  },
  build: {
    outDir: process.env.TALVEX_HARNESS_OUT ?? `${buildDir}/e2e-harness`,
    emptyOutDir: true,
    chunkSizeWarningLimit: 4000,
    rollupOptions: {
      input: { scope: fileURLToPath(new URL('scope/index.html', import.meta.url)) },
    },
  },
  logLevel: 'warn',
});
