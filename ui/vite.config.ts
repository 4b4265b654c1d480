import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { readdirSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const uiRoot = dirname(fileURLToPath(import.meta.url));

// Test builds also carry the pages under testpages/, which load interface modules on their own
// so the end-to-end tests can drive them in the real window.
function pages(): Record<string, string> {
  const input: Record<string, string> = { main: resolve(uiRoot, 'index.html') };
  if (process.env.VELMORA_TEST_PAGES === '1') {
    for (const name of readdirSync(resolve(uiRoot, 'testpages'))) {
      if (name.endsWith('.html')) input[`testpages/${name.slice(0, -5)}`] = resolve(uiRoot, 'testpages', name);
    }
  }
  return input;
}

export default defineConfig({
  plugins: [react()],
  base: '/',
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The page is served from the application's own scheme; no inline module preload polyfill.
    modulePreload: { polyfill: false },
    rollupOptions: { input: pages() },
  },
  test: {
    environment: 'jsdom',
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**', 'dist/**', 'e2e/**'],
    testTimeout: 20000,
    setupFiles: [resolve(uiRoot, 'testing/vitestSetup.ts')],
  },
});
