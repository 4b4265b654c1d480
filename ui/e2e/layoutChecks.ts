import type { Page } from '@playwright/test';

// What a person would find wrong with the layout on screen, as one line per problem, over the
// page's frame and every open dialog:
// - a visible element whose box reaches past the right edge of the window, unless a sideways
//   scrollbar within reach brings it back;
// - two sibling boxes drawn over each other (a box whose content spills out of it counts with the
//   content it spills);
// - content cut off inside a box: the box hides its overflow and its content is larger than it,
//   without an ellipsis meant for it;
// - a message shown to the user (a status line, an alert) out of sight in a box that scrolls, as
//   when a result lands below the visible part of a dialog (`messagesInSight`, on unless the test
//   scrolled the boxes itself).
export async function layoutProblems(page: Page, { messagesInSight = true }: { messagesInSight?: boolean } = {}): Promise<string[]> {
  return page.evaluate((checkMessages) => {
    const found: string[] = [];
    const width = document.documentElement.clientWidth;
    const slack = 2;

    const name = (element: Element): string => {
      const classes = [...element.classList].filter((entry) => !entry.startsWith('lucide')).join('.');
      const label = element.getAttribute('aria-label') ?? '';
      const text = (element.textContent ?? '').trim().replace(/\s+/g, ' ').slice(0, 40);
      return `${element.tagName.toLowerCase()}${classes ? `.${classes}` : ''}${label ? `[${label}]` : text ? ` "${text}"` : ''}`;
    };

    const scope = new Set<HTMLElement>();
    for (const element of document.querySelectorAll<HTMLElement>('main *, nav *, header *, [role="dialog"] *, [role="alertdialog"] *')) scope.add(element);

    const shown = (element: HTMLElement): boolean => {
      const box = element.getBoundingClientRect();
      if (box.width === 0 || box.height === 0) return false;
      const style = getComputedStyle(element);
      return style.visibility === 'visible' && Number(style.opacity) > 0;
    };
    // Form fields scroll their own text; pictures and frames have no content box to overflow.
    const ownScroller = (element: Element): boolean => ['INPUT', 'TEXTAREA', 'SELECT', 'IFRAME', 'IMG', 'CANVAS', 'VIDEO'].includes(element.tagName) || element instanceof SVGElement;
    // Boxes kept out of sight on purpose (visually hidden labels).
    const hiddenOnPurpose = (element: HTMLElement, style: CSSStyleDeclaration): boolean => {
      const box = element.getBoundingClientRect();
      return (style.clip !== 'auto' && style.clip !== '') || style.clipPath !== 'none' || box.width <= 1 || box.height <= 1;
    };

    // 1. Past the window's right edge.
    for (const element of scope) {
      if (!shown(element)) continue;
      const box = element.getBoundingClientRect();
      const style = getComputedStyle(element);
      if (style.position === 'fixed') continue;
      // Inside a container that scrolls sideways the content can be reached.
      let reachable = false;
      for (let node = element.parentElement; node; node = node.parentElement) {
        const overflowX = getComputedStyle(node).overflowX;
        if ((overflowX === 'auto' || overflowX === 'scroll') && node.scrollWidth > node.clientWidth) {
          // ... when the container fits in the window, so its own scrollbar can be brought into view.
          reachable = node.getBoundingClientRect().height <= window.innerHeight;
          if (!reachable) found.push(`${name(node)}: taller than the window, its sideways scrollbar out of reach`);
          break;
        }
      }
      if (reachable) continue;
      if (box.right > width + 1) found.push(`${name(element)} right ${Math.round(box.right)} > ${width}`);
    }

    // 2. Siblings drawn over each other. Boxes placed out of the flow (overlays, badges, the
    // invisible box over a switch) are meant to lie over others.
    const extent = (element: HTMLElement) => {
      const box = element.getBoundingClientRect();
      const style = getComputedStyle(element);
      let { right, bottom } = box;
      if (!ownScroller(element)) {
        if (style.overflowX === 'visible') right = Math.max(right, box.left + element.scrollWidth);
        if (style.overflowY === 'visible') bottom = Math.max(bottom, box.top + element.scrollHeight);
      }
      return { left: box.left, top: box.top, right, bottom };
    };
    const inFlow = (element: HTMLElement): boolean => {
      const { position, display } = getComputedStyle(element);
      // A table's columns span its rows by design: they are not boxes of their own.
      if (display === 'table-column' || display === 'table-column-group') return false;
      return position !== 'absolute' && position !== 'fixed' && shown(element);
    };
    const parents = new Set<HTMLElement>();
    for (const element of scope) if (element.parentElement) parents.add(element.parentElement);
    for (const parent of parents) {
      if (ownScroller(parent)) continue;
      const children = [...parent.children].filter((child): child is HTMLElement => child instanceof HTMLElement && scope.has(child) && inFlow(child));
      for (let i = 0; i < children.length; i += 1) {
        for (let j = i + 1; j < children.length; j += 1) {
          const a = children[i];
          const b = children[j];
          const boxA = a.getBoundingClientRect();
          const boxB = b.getBoundingClientRect();
          const reachA = extent(a);
          const reachB = extent(b);
          const meets = (one: { left: number; top: number; right: number; bottom: number }, other: DOMRect) =>
            Math.min(one.right, other.right) - Math.max(one.left, other.left) > slack && Math.min(one.bottom, other.bottom) - Math.max(one.top, other.top) > slack;
          if (meets(reachA, boxB) || meets(reachB, boxA)) found.push(`${name(a)} and ${name(b)} overlap`);
        }
      }
    }

    // 3. Content cut off inside a box that hides its overflow.
    for (const element of scope) {
      if (!shown(element) || ownScroller(element)) continue;
      const style = getComputedStyle(element);
      if (hiddenOnPurpose(element, style)) continue;
      const hides = (overflow: string) => overflow === 'hidden' || overflow === 'clip';
      const ellipsis = style.textOverflow === 'ellipsis' || (style.webkitLineClamp !== 'none' && style.webkitLineClamp !== '');
      const wide = hides(style.overflowX) && element.scrollWidth > element.clientWidth + slack;
      const tall = hides(style.overflowY) && element.scrollHeight > element.clientHeight + slack;
      if ((wide || tall) && !ellipsis) {
        found.push(`${name(element)} cuts off its content (${element.scrollWidth}×${element.scrollHeight} in ${element.clientWidth}×${element.clientHeight})`);
      }
      // An ellipsis hides part of the text: the whole of it is offered on hover.
      if (ellipsis && (wide || tall) && !element.closest('[title]')) found.push(`${name(element)} is truncated without its full text on hover`);
    }

    // 4. Messages out of sight: the visible part of the window and of every box around that
    // hides or scrolls its overflow.
    if (checkMessages) {
      for (const element of scope) {
        if (!element.matches('[role="status"], [role="alert"]') || !shown(element) || (element.textContent ?? '').trim() === '') continue;
        const box = element.getBoundingClientRect();
        let top = 0;
        let bottom = window.innerHeight;
        for (let node = element.parentElement; node; node = node.parentElement) {
          if (getComputedStyle(node).overflowY === 'visible') continue;
          const area = node.getBoundingClientRect();
          top = Math.max(top, area.top + node.clientTop);
          bottom = Math.min(bottom, area.top + node.clientTop + node.clientHeight);
        }
        if (box.top < top - 1 || box.bottom > bottom + 1) found.push(`${name(element)}: a message out of sight (${Math.round(box.top)}–${Math.round(box.bottom)} shown ${Math.round(top)}–${Math.round(bottom)})`);
      }
    }

    return [...new Set(found)].slice(0, 20);
  }, messagesInSight);
}
