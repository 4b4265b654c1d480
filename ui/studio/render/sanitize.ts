// Rich text of a block reduced to simple inline formatting before it is drawn or exported.

import { isSafeStudioLink } from './escape';

const ALLOWED = new Set(['B', 'STRONG', 'I', 'EM', 'U', 'BR', 'P', 'DIV', 'SPAN', 'A', 'UL', 'OL', 'LI']);
const KEPT_STYLES = ['text-align:', 'font-weight:', 'font-style:', 'text-decoration:'];
// The one colour rich text keeps: a link in the colour of the text around it (a footer's
// unsubscribe link on a dark footer), never a colour of its own.
const INHERITED_COLOUR = /^color\s*:\s*inherit$/i;

function cleanStyle(style: string): string {
  return style
    .split(';')
    .map((part) => part.trim())
    .filter((part) => KEPT_STYLES.some((prefix) => part.toLowerCase().startsWith(prefix)) || INHERITED_COLOUR.test(part))
    .join(';');
}

function cleanElement(element: Element): void {
  for (const attribute of [...element.attributes]) {
    const name = attribute.name.toLowerCase();
    if (name === 'style') {
      const kept = cleanStyle(attribute.value);
      if (kept) element.setAttribute('style', kept);
      else element.removeAttribute(attribute.name);
      continue;
    }
    if (element.tagName === 'A' && (name === 'target' || name === 'rel')) continue;
    if (element.tagName === 'A' && name === 'href' && isSafeStudioLink(attribute.value)) continue;
    element.removeAttribute(attribute.name);
  }
}

function cleanChildren(parent: Node, allowed: ReadonlySet<string>): void {
  let child = parent.firstChild;
  while (child) {
    const next = child.nextSibling;
    if (child.nodeType === Node.ELEMENT_NODE) {
      const element = child as Element;
      if (allowed.has(element.tagName)) {
        cleanElement(element);
        cleanChildren(element, allowed);
      } else {
        // The element goes, its children take its place and are visited in turn.
        const first = element.firstChild;
        while (element.firstChild) parent.insertBefore(element.firstChild, element);
        parent.removeChild(element);
        if (first) {
          child = first;
          continue;
        }
      }
    }
    child = next;
  }
}

export function sanitizeStudioRichText(html: string | undefined | null): string {
  return sanitizeWith(html, ALLOWED);
}

// The label of something that is itself a link (a button): the same, with links reduced to their
// text, since a link inside a link is not valid HTML and mail programs split it apart.
const LABEL_ALLOWED = new Set([...ALLOWED].filter((tag) => tag !== 'A'));
export function sanitizeStudioLinkLabel(html: string | undefined | null): string {
  return sanitizeWith(html, LABEL_ALLOWED);
}

function sanitizeWith(html: string | undefined | null, allowed: ReadonlySet<string>): string {
  if (!html) return '';
  const parsed = new DOMParser().parseFromString(String(html), 'text/html');
  cleanChildren(parsed.body, allowed);
  return parsed.body.innerHTML;
}

// The text of an HTML value: all text nodes, white-space runs collapsed, trimmed.
export function studioHtmlText(html: string | undefined | null): string {
  if (!html) return '';
  const parsed = new DOMParser().parseFromString(String(html), 'text/html');
  return (parsed.body.textContent ?? '').replace(/\s+/g, ' ').trim();
}
