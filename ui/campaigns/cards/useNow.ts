import { useEffect, useState } from 'react';

const LONGEST_TIMER_MS = 2_147_483_647;

// The current time, refreshed once when `until` (a time in ms) arrives, so a view that depends on
// a deadline changes by itself when the deadline passes.
export function useNowUntil(until: number | null): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (until === null) return undefined;
    const wait = until - Date.now();
    if (wait < 0) return undefined;
    const timer = window.setTimeout(() => setNow(Date.now()), Math.min(wait + 1, LONGEST_TIMER_MS));
    return () => window.clearTimeout(timer);
  }, [until, now]);
  return Math.max(now, Date.now());
}

// The current time, refreshed every `intervalMs` while `active`, for figures that change with time
// alone (a running campaign's rate and ETA).
export function useNowEvery(intervalMs: number, active: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) return undefined;
    const timer = window.setInterval(() => setNow(Date.now()), intervalMs);
    return () => window.clearInterval(timer);
  }, [intervalMs, active]);
  return Math.max(now, Date.now());
}
