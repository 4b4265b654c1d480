import { createContext, useContext } from 'react';

export type ToastTone = 'success' | 'error' | 'warning' | 'info';

export interface ToastOptions {
  tone?: ToastTone;
  title: string;
  message?: string;
  durationMs?: number;
}

export interface ToastApi {
  showToast: (options: ToastOptions) => number;
  dismissToast: (id: number) => void;
}

export const defaultToastDurationMs = 4200;
export const minimumToastDurationMs = 1200;

// No toast leaves sooner than the minimum, whatever duration it asks for.
export function toastLifetimeMs(durationMs: number | undefined): number {
  const asked = durationMs ?? defaultToastDurationMs;
  return Math.max(minimumToastDurationMs, Number.isFinite(asked) ? asked : defaultToastDurationMs);
}

export const ToastContext = createContext<ToastApi | null>(null);

export function useToast(): ToastApi {
  const api = useContext(ToastContext);
  if (!api) throw new Error('useToast must be used inside ToastProvider.');
  return api;
}
