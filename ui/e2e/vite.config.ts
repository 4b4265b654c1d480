// Builds the page for the browser tests: the application's own index.html plus the kit harness,
// into a directory of its own, and serves it with the Content-Security-Policy the desktop shell
// sends, so the tests see the page under the same rules as the application.
import { fileURLToPath } from 'node:url';
import { defineConfig, mergeConfig } from 'vite';
import base from '../vite.config';

const uiRoot = fileURLToPath(new URL('..', import.meta.url));

export const contentSecurityPolicy = [
  "default-src 'self'",
  "script-src 'self'",
  "style-src 'self' 'unsafe-inline'",
  "img-src 'self' data: blob: https: http:",
  "font-src 'self' data:",
  "connect-src 'self'",
  "frame-src 'none'",
  "object-src 'none'",
  "base-uri 'none'",
].join('; ');

export default mergeConfig(
  base,
  defineConfig({
    root: uiRoot,
    build: {
      // VELMORA_PAGES_OUT lets two developers run the page tests side by side.
      outDir: process.env.VELMORA_PAGES_OUT ?? fileURLToPath(new URL('../../build/e2e-pages', import.meta.url)),
      emptyOutDir: true,
      rolldownOptions: {
        input: {
          main: fileURLToPath(new URL('../index.html', import.meta.url)),
          kit: fileURLToPath(new URL('./harness/kit.html', import.meta.url)),
          campaignViews: fileURLToPath(new URL('./harness/campaignViews.html', import.meta.url)),
          campaignForm: fileURLToPath(new URL('./harness/campaignForm.html', import.meta.url)),
          studioExports: fileURLToPath(new URL('./harness/studioExports.html', import.meta.url)),
        },
      },
    },
    preview: {
      host: '127.0.0.1',
      strictPort: true,
      headers: { 'Content-Security-Policy': contentSecurityPolicy },
    },
  }),
);
