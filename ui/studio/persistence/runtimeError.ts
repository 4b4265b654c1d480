// What the recovery panel keeps and clears when the editor fails to render.

import { removeStoredValue, storedKeys, STUDIO_KEYS, writeStoredJson } from './storage';

export interface StudioRuntimeDiagnostic {
  message: string;
  stack?: string;
  timestamp: string;
}

export const STUDIO_RENDER_FAILURE_LOG = 'Velmora Studio render failure';

export function studioRuntimeDiagnostic(error: unknown): StudioRuntimeDiagnostic {
  const diagnostic: StudioRuntimeDiagnostic = {
    message: error instanceof Error ? error.message : String(error),
    timestamp: new Date().toISOString(),
  };
  if (error instanceof Error && error.stack) diagnostic.stack = error.stack;
  return diagnostic;
}

export function writeStudioRuntimeDiagnostic(error: unknown): StudioRuntimeDiagnostic {
  const diagnostic = studioRuntimeDiagnostic(error);
  writeStoredJson(STUDIO_KEYS.runtimeError, diagnostic);
  return diagnostic;
}

export function clearStudioRuntimeDiagnostic(): void {
  removeStoredValue(STUDIO_KEYS.runtimeError);
}

// Removes every key starting with "velmora.studio" (the current document and the diagnostic
// record); the hyphenated "velmora-studio-" libraries stay.
export function clearDottedStudioKeys(): void {
  for (const key of storedKeys()) if (key.startsWith('velmora.studio')) removeStoredValue(key);
}

// Set from the moment an editor fails to render until a retry: the failing editor is torn down
// then, and must not save its document on the way out.
let renderFailed = false;

export function markStudioRenderFailure(): void {
  renderFailed = true;
}

export function clearStudioRenderFailure(): void {
  renderFailed = false;
}

export function studioRenderFailed(): boolean {
  return renderFailed;
}
