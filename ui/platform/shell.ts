// Typed wrappers of the native shell's own operations (the "velmoraShell" handler).
import { shellCall } from './bridge';

// The window event that carries the desktop shell's page events (updater progress, download ends).
export const shellEventName = 'velmora-shell-event';

export interface PlatformReport {
  os: string;
  arch: string;
}

// The packaged application version, e.g. "0.1.4".
export async function readAppVersion(): Promise<string> {
  const version = await shellCall<unknown>('app_version');
  if (typeof version !== 'string' || version.trim() === '') throw new Error('The shell reported no application version.');
  return version.trim();
}

// The operating system and processor architecture as the shell names them ("linux", "x86_64").
export async function readPlatformReport(): Promise<PlatformReport> {
  const report = await shellCall<unknown>('platform_info');
  const record = typeof report === 'object' && report !== null ? (report as Record<string, unknown>) : {};
  return {
    os: typeof record.os === 'string' ? record.os : '',
    arch: typeof record.arch === 'string' ? record.arch : '',
  };
}

// Hands a mailto:, tel:, http: or https: address to the system; the shell refuses other schemes.
export async function openExternalUrl(url: string): Promise<void> {
  await shellCall<unknown>('open_url', { url });
}

export interface DataFolderSpace {
  // Where the application keeps its data.
  path: string;
  availableBytes: number;
  totalBytes: number;
}

// Where the application keeps its data, and the room left on that disk.
export async function readDataFolderSpace(): Promise<DataFolderSpace> {
  const answer = await shellCall<unknown>('data_folder_space');
  const record = typeof answer === 'object' && answer !== null ? (answer as Record<string, unknown>) : {};
  if (typeof record.path !== 'string' || typeof record.availableBytes !== 'number' || typeof record.totalBytes !== 'number') {
    throw new Error('The shell did not tell where the data is kept.');
  }
  return { path: record.path, availableBytes: record.availableBytes, totalBytes: record.totalBytes };
}

export async function exitApplication(code = 0): Promise<void> {
  await shellCall<unknown>('exit', { code });
}

export async function relaunchApplication(): Promise<void> {
  await shellCall<unknown>('relaunch');
}
