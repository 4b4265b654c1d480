// Stands in for the desktop shell's two message handlers in a plain browser. Every call is
// recorded in window.__velmoraCalls; the answers come from the options given to the test.
import type { Page } from '@playwright/test';

export interface NativeStubOptions {
  version?: string;
  os?: string;
  arch?: string;
  // Schemes whose open_url the stub refuses, as a failing system opener would.
  refuseSchemes?: string[];
  // The body and status release_get_json answers with.
  releaseStatus?: number;
  releaseBody?: string;
}

export interface RecordedCall {
  handler: 'velmora' | 'velmoraShell';
  message: { cmd?: string; op?: string; args?: Record<string, unknown> };
}

declare global {
  interface Window {
    __velmoraCalls?: RecordedCall[];
  }
}

export async function installNativeStub(page: Page, options: NativeStubOptions = {}): Promise<void> {
  const settings = {
    version: '0.1.4',
    os: 'linux',
    arch: 'x86_64',
    refuseSchemes: [] as string[],
    releaseStatus: 404,
    releaseBody: JSON.stringify({ success: false, code: 'RELEASE_NOT_FOUND', message: 'No release is published.' }),
    ...options,
  };
  await page.addInitScript((stub) => {
    const calls: RecordedCall[] = [];
    window.__velmoraCalls = calls;
    const allowedSchemes = ['mailto:', 'tel:', 'http:', 'https:'];
    window.webkit = {
      messageHandlers: {
        velmora: {
          async postMessage(message: unknown) {
            const typed = message as RecordedCall['message'];
            calls.push({ handler: 'velmora', message: typed });
            if (typed.cmd === 'release_get_json') return { status: stub.releaseStatus, body: stub.releaseBody };
            throw new Error(`Command ${typed.cmd} not found`);
          },
        },
        velmoraShell: {
          async postMessage(message: unknown) {
            const typed = message as RecordedCall['message'];
            calls.push({ handler: 'velmoraShell', message: typed });
            switch (typed.op) {
              case 'app_version':
                return stub.version;
              case 'platform_info':
                return { os: stub.os, arch: stub.arch };
              case 'open_url': {
                const url = String(typed.args?.url ?? '');
                const scheme = url.slice(0, url.indexOf(':') + 1).toLowerCase();
                if (!allowedSchemes.includes(scheme) || stub.refuseSchemes.includes(scheme)) {
                  throw new Error(`Could not open ${url}`);
                }
                return null;
              }
              case 'exit':
              case 'relaunch':
                return null;
              default:
                throw new Error(`Unknown shell operation ${typed.op}`);
            }
          },
        },
      },
    };
  }, settings);
}

export async function recordedCalls(page: Page): Promise<RecordedCall[]> {
  return page.evaluate(() => window.__velmoraCalls ?? []);
}
