import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { bundleStats } from './bundleStats';

// Build settings are taken from environment variables of the same names at build time.
const env = (name: string, fallback: string) => JSON.stringify(process.env[name] ?? fallback);

export default defineConfig({
  plugins: [react(), bundleStats(process.env.BUNDLE_STATS)],
  define: {
    // One server address; the older TALVEX_CORE_URL (a bare origin) is still understood.
    __API_BASE__: env('API_BASE', process.env.TALVEX_CORE_URL ?? 'http://127.0.0.1:8787/api/v1'),
    __MOCK_AUTH__: env('MOCK_AUTH', 'false'),
  },
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    sourcemap: false,
    chunkSizeWarningLimit: 800,
  },
  server: { port: 5173, strictPort: true },
  preview: { port: 4173, strictPort: true },
});
