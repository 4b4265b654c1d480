import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { PREVIEW_FRAME_SANDBOX, sandboxedPreviewDocument } from './sandboxDocument';

export interface SandboxedHtmlFrameProps {
  // Untrusted HTML (a template's, a contact's values in it): it never enters the application's
  // own document, only the frame's.
  html: string;
  title: string;
  className?: string;
  // The frame's height before its document is measured, and its least height after.
  minHeight?: number;
}

// A rendered view of HTML in a sandboxed frame: no script of the HTML runs and it cannot navigate
// the application. The frame shares the application's origin only so that its height can be
// read; it grows with its document.
export function SandboxedHtmlFrame({ html, title, className, minHeight = 120 }: SandboxedHtmlFrameProps) {
  const frame = useRef<HTMLIFrameElement>(null);
  const [height, setHeight] = useState(minHeight);
  const document = useMemo(() => sandboxedPreviewDocument(html), [html]);
  const observer = useRef<ResizeObserver | null>(null);

  const measure = useCallback(() => {
    const root = frame.current?.contentDocument?.documentElement;
    if (!root) return;
    const measured = Math.ceil(root.getBoundingClientRect().height);
    setHeight(Math.max(minHeight, measured));
  }, [minHeight]);

  const onLoad = useCallback(() => {
    measure();
    observer.current?.disconnect();
    observer.current = null;
    const root = frame.current?.contentDocument?.documentElement;
    if (!root || typeof ResizeObserver === 'undefined') return;
    // Images and fonts that arrive later change the document's height.
    observer.current = new ResizeObserver(measure);
    observer.current.observe(root);
  }, [measure]);

  useEffect(
    () => () => {
      observer.current?.disconnect();
      observer.current = null;
    },
    [],
  );

  return (
    <iframe
      ref={frame}
      className={className}
      title={title}
      sandbox={PREVIEW_FRAME_SANDBOX}
      srcDoc={document}
      referrerPolicy="no-referrer"
      style={{ height }}
      onLoad={onLoad}
    />
  );
}
