import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject, type UIEvent } from 'react';
import { rowWindow, type RowLayout, type RowWindow } from './rowWindow';

// The view height assumed before the box has been laid out (and where nothing lays it out).
const FIRST_VIEW_HEIGHT = 720;

export interface UseRowWindow {
  // The scrolling box of the table.
  boxRef: RefObject<HTMLDivElement | null>;
  onScroll: (event: UIEvent<HTMLElement>) => void;
  window: RowWindow;
  // Brings the box back to its first row.
  scrollToTop: () => void;
}

// The rows of a windowed table for the box's scroll position and height: the rows in view and
// `margin` more on each side. `resetKey` brings the box back to the top when it changes (a new
// search or filter).
export function useRowWindow(layout: RowLayout, margin = 10, resetKey?: unknown): UseRowWindow {
  const boxRef = useRef<HTMLDivElement | null>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [viewHeight, setViewHeight] = useState(FIRST_VIEW_HEIGHT);

  useLayoutEffect(() => {
    const box = boxRef.current;
    if (!box) return;
    const measure = () => {
      if (box.clientHeight > 0) setViewHeight(box.clientHeight);
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(box);
    return () => observer.disconnect();
  }, []);

  const scrollToTop = useCallback(() => {
    if (boxRef.current) boxRef.current.scrollTop = 0;
    setScrollTop(0);
  }, []);

  const firstKey = useRef(resetKey);
  useEffect(() => {
    if (Object.is(firstKey.current, resetKey)) return;
    firstKey.current = resetKey;
    scrollToTop();
  }, [resetKey, scrollToTop]);

  const onScroll = useCallback((event: UIEvent<HTMLElement>) => setScrollTop(event.currentTarget.scrollTop), []);
  const { count, rowHeight, extra } = layout;
  const window = useMemo(() => rowWindow({ count, rowHeight, extra }, scrollTop, viewHeight, margin), [count, rowHeight, extra, scrollTop, viewHeight, margin]);
  return { boxRef, onScroll, window, scrollToTop };
}
