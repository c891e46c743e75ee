// The table benchmark page, built apart from the product bundle.
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';

const outDir =
  process.env.TALVEX_BENCH_OUT ?? fileURLToPath(new URL('../../build/bench-ui', import.meta.url));

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  base: './',
  plugins: [react()],
  define: {
    __API_BASE__: JSON.stringify('http://127.0.0.1:9/api/v1'),
    __TALVEX_CORE_URL__: JSON.stringify('http://127.0.0.1:9'),
    __MOCK_AUTH__: JSON.stringify('false'),
  },
  build: {
    outDir,
    emptyOutDir: true,
    chunkSizeWarningLimit: 4000,
    rollupOptions: {
      input: { table: fileURLToPath(new URL('table/index.html', import.meta.url)) },
    },
  },
  logLevel: 'warn',
});
