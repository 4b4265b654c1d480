import { useEffect, useRef, useState, type CSSProperties, type KeyboardEvent } from 'react';
import { sanitizeStudioRichText } from '../render/sanitize';
import { normalizeRichTextHtml } from './richTextHtml';

export interface StudioRichTextEditorProps {
  value: string;
  className?: string;
  style?: CSSProperties;
  readOnly?: boolean;
  selected?: boolean;
  placeholder?: string;
  onChange: (html: string) => void;
  onFocus?: () => void;
  onBlur?: () => void;
}

interface ToolbarCommand {
  title: string;
  command?: string;
  label: string;
}

const TOOLBAR: (ToolbarCommand | 'separator')[] = [
  { title: 'Bold', command: 'bold', label: 'B' },
  { title: 'Italic', command: 'italic', label: 'I' },
  { title: 'Underline', command: 'underline', label: 'U' },
  'separator',
  { title: 'Bullet list', command: 'insertUnorderedList', label: '•' },
  { title: 'Numbered list', command: 'insertOrderedList', label: '1.' },
  { title: 'Insert link', label: '🔗' },
  'separator',
  { title: 'Align left', command: 'justifyLeft', label: '⇤' },
  { title: 'Align center', command: 'justifyCenter', label: '↔' },
  { title: 'Align right', command: 'justifyRight', label: '⇥' },
  { title: 'Clear formatting', command: 'removeFormat', label: '⌫' },
  { title: 'Undo typing', command: 'undo', label: '↶' },
  { title: 'Redo typing', command: 'redo', label: '↷' },
];

function enclosingLink(node: Node | null, root: HTMLElement): HTMLAnchorElement | null {
  let current: Node | null = node;
  while (current && current !== root) {
    if (current instanceof HTMLAnchorElement) return current;
    current = current.parentNode;
  }
  return null;
}

// In-place rich-text editing of a block's content. The shown HTML is always sanitised first; what
// the user types is reported as normalised HTML.
export function StudioRichTextEditor({
  value,
  className = '',
  style,
  readOnly = false,
  selected = false,
  placeholder = 'Start typing…',
  onChange,
  onFocus,
  onBlur,
}: StudioRichTextEditorProps) {
  const wrapper = useRef<HTMLDivElement>(null);
  const area = useRef<HTMLDivElement>(null);
  const range = useRef<Range | null>(null);
  const [focused, setFocused] = useState(false);
  const [link, setLink] = useState<string | null>(null);

  // Outside edits appear while the area is not being typed in; typing is never overwritten.
  useEffect(() => {
    const element = area.current;
    if (!element || document.activeElement === element) return;
    const html = sanitizeStudioRichText(value);
    if (element.innerHTML !== html) element.innerHTML = html;
  }, [value]);

  const remember = () => {
    const selection = window.getSelection();
    const element = area.current;
    if (!selection || selection.rangeCount === 0 || !element) return;
    const current = selection.getRangeAt(0);
    if (element.contains(current.commonAncestorContainer)) range.current = current.cloneRange();
  };

  const restore = () => {
    const selection = window.getSelection();
    if (!selection || !range.current) return;
    selection.removeAllRanges();
    selection.addRange(range.current);
  };

  const report = () => {
    if (area.current) onChange(normalizeRichTextHtml(area.current.innerHTML));
  };

  const run = (command: string, argument?: string) => {
    area.current?.focus();
    restore();
    document.execCommand(command, false, argument);
    remember();
    report();
  };

  const openLink = () => {
    remember();
    const anchor = area.current ? enclosingLink(range.current?.commonAncestorContainer ?? null, area.current) : null;
    setLink(anchor?.getAttribute('href') ?? 'https://');
  };

  const applyLink = () => {
    const address = (link ?? '').trim();
    setLink(null);
    if (address === '' || address === 'https://') {
      run('removeFormat');
      return;
    }
    area.current?.focus();
    restore();
    document.execCommand('createLink', false, address);
    remember();
    const selection = window.getSelection();
    const anchor = area.current && selection && selection.rangeCount > 0 ? enclosingLink(selection.getRangeAt(0).commonAncestorContainer, area.current) : null;
    if (anchor) {
      anchor.setAttribute('target', '_blank');
      anchor.setAttribute('rel', 'noopener noreferrer');
    }
    report();
  };

  const onLinkKey = (event: KeyboardEvent<HTMLInputElement>) => {
    event.stopPropagation();
    if (event.key === 'Enter') {
      event.preventDefault();
      applyLink();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      setLink(null);
    }
  };

  const showToolbar = selected && focused && !readOnly;

  return (
    <div
      ref={wrapper}
      className={`studio-rich-text ${className}`.trim()}
      onBlur={(event) => {
        if (wrapper.current && event.relatedTarget instanceof Node && wrapper.current.contains(event.relatedTarget)) return;
        setFocused(false);
        if (!readOnly) report();
        onBlur?.();
      }}
    >
      {showToolbar ? (
        <div className="studio-rich-text-toolbar" onMouseDown={(event) => event.preventDefault()}>
          {TOOLBAR.map((entry, index) =>
            entry === 'separator' ? (
              <span key={`separator-${index}`} className="studio-rich-text-separator" aria-hidden="true" />
            ) : (
              <button
                key={entry.title}
                type="button"
                title={entry.title}
                aria-label={entry.title}
                onClick={() => (entry.command ? run(entry.command) : openLink())}
              >
                {entry.label}
              </button>
            ),
          )}
        </div>
      ) : null}
      {link !== null ? (
        <div className="studio-rich-text-link-editor">
          <input
            type="url"
            aria-label="Link address"
            placeholder="https://example.com"
            value={link}
            autoFocus
            onChange={(event) => setLink(event.target.value)}
            onKeyDown={onLinkKey}
          />
          <button type="button" onMouseDown={(event) => event.preventDefault()} onClick={applyLink}>
            Apply
          </button>
        </div>
      ) : null}
      <div
        ref={area}
        className="studio-rich-text-editor"
        style={style}
        contentEditable={!readOnly}
        suppressContentEditableWarning
        data-placeholder={placeholder}
        onInput={() => {
          remember();
          report();
        }}
        onKeyUp={remember}
        onMouseUp={remember}
        onFocus={() => {
          setFocused(true);
          onFocus?.();
        }}
      />
    </div>
  );
}
