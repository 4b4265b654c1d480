import { createServer } from 'node:net';
import { defineConfig } from '@playwright/test';

// One free loopback port per run, chosen by the runner and inherited by its workers.
async function freeLoopbackPort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}

if (!process.env.VELMORA_PAGES_PORT) process.env.VELMORA_PAGES_PORT = String(await freeLoopbackPort());
const port = Number(process.env.VELMORA_PAGES_PORT);
const baseURL = `http://127.0.0.1:${port}`;
const lockOption = process.env.VELMORA_PAGES_OUT ? ' --bypass-lock' : '';

export default defineConfig({
  testDir: './e2e',
  testMatch: '**/*.spec.ts',
  timeout: 30_000,
  expect: { timeout: 5_000 },
  fullyParallel: true,
  workers: 2,
  reporter: [['list']],
  outputDir: process.env.VELMORA_PAGES_OUT ? `${process.env.VELMORA_PAGES_OUT}-results` : '../build/e2e-pages-results',
  use: {
    baseURL,
    browserName: 'chromium',
    headless: true,
    viewport: { width: 1280, height: 800 },
    launchOptions: {
      executablePath: '/usr/bin/chromium',
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    },
    trace: 'off',
  },
  webServer: {
    // A build of its own (never ui/dist), served as the desktop shell serves it.
    // With a build directory of its own, a run need not wait for another run's Vite lock.
    command: `npx vite build --config e2e/vite.config.ts --logLevel warn${lockOption} && npx vite preview --config e2e/vite.config.ts --port ${port}${lockOption}`,
    url: `${baseURL}/`,
    env: { VITE_VELMORA_RELEASE_SERVICE_URL: 'http://127.0.0.1:9', VITE_CONFIG_NATIVE_IGNORE_WARNING: 'true' },
    reuseExistingServer: false,
    timeout: 120_000,
    stdout: 'ignore',
    stderr: 'pipe',
  },
});
