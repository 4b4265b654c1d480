import { useCallback, useEffect, useRef, useState } from 'react';

// A notice that disappears by itself after `durationMs`; a new notice replaces the old one and
// restarts the clock.
export function useTimedNotice<T>(durationMs: number): [T | null, (notice: T) => void, () => void] {
  const [notice, setNotice] = useState<T | null>(null);
  const timer = useRef<number | null>(null);
  const clear = useCallback(() => {
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = null;
    setNotice(null);
  }, []);
  const show = useCallback(
    (next: T) => {
      if (timer.current !== null) window.clearTimeout(timer.current);
      setNotice(next);
      timer.current = window.setTimeout(() => {
        timer.current = null;
        setNotice(null);
      }, durationMs);
    },
    [durationMs],
  );
  useEffect(() => () => {
    if (timer.current !== null) window.clearTimeout(timer.current);
  }, []);
  return [notice, show, clear];
}
