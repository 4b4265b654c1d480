// Measures the contrast of every text a user can see against the pixels actually painted behind
// it. Each visible element with text of its own (and each filled text field or select) is found
// in the page; then all text is made transparent, the window is photographed, and every pixel
// under the text's line boxes is compared with the text's colour: the worst pixel counts. So a
// gradient, a picture or a layer that is no ancestor of the text is judged as the eye sees it.
// Text outside the visible part of its scrolling area is scrolled into view and photographed in
// turn; the scroll positions are put back afterwards.
import type { Page } from '@playwright/test';

export interface Finding {
  text: string;
  ratio: number;
  large: boolean;
  selector: string;
  colours: string[]; // the text's colour and the worst background pixel, as "r,g,b"
}

export interface Measurement {
  findings: Finding[];
  // Texts that could not be brought into view (clipped or covered): listed, never judged.
  unseen: string[];
}

// Text made invisible for the photograph: everything that paints glyphs or follows the text's
// colour (icons, underlines) goes transparent; nothing moves.
const TRANSPARENT_TEXT = `
*, *::before, *::after, *::placeholder, *::marker {
  color: transparent !important;
  -webkit-text-fill-color: transparent !important;
  text-shadow: none !important;
  caret-color: transparent !important;
  text-decoration-color: transparent !important;
  transition: none !important;
}`;

declare global {
  interface Window {
    __contrast?: {
      items: Array<{
        element: Element;
        control: boolean;
        colour: [number, number, number, number];
        large: boolean;
        text: string;
        selector: string;
        worst: { ratio: number; back: string } | null;
        unseen: boolean;
      }>;
      scrolled: Array<[Element, number, number]>;
      rects: Map<number, Array<[number, number, number, number]>>;
    };
  }
}

export async function measureContrast(page: Page, scope = 'body'): Promise<Measurement> {
  // Colours read in the middle of a transition (a theme switch, a hover that ended) are neither
  // the old nor the new: wait for running transitions to end (2 s at most).
  await page.evaluate(async () => {
    const running = document.getAnimations().filter((animation) => animation instanceof CSSTransition).map((animation) => animation.finished.catch(() => undefined));
    await Promise.race([Promise.all(running), new Promise((resolve) => setTimeout(resolve, 2000))]);
  });
  await page.evaluate((scopeSelector) => {
    type Rgba = [number, number, number, number];
    const parse = (value: string): Rgba | null => {
      const match = value.match(/rgba?\(([^)]+)\)/);
      if (!match) return null;
      const parts = match[1].split(/[ ,/]+/).filter(Boolean).map(Number);
      return [parts[0], parts[1], parts[2], parts.length > 3 ? parts[3] : 1];
    };
    const describe = (element: Element): string => {
      const parts: string[] = [];
      for (let node: Element | null = element; node && parts.length < 3; node = node.parentElement) {
        parts.unshift(node.tagName.toLowerCase() + (node.classList.length ? `.${[...node.classList].slice(0, 2).join('.')}` : ''));
      }
      return parts.join(' > ');
    };
    const TEXT_FIELDS = new Set(['text', 'email', 'search', 'url', 'tel', 'number', 'password', 'date', 'time', 'datetime-local']);
    const items: NonNullable<Window['__contrast']>['items'] = [];
    for (const root of document.querySelectorAll(scopeSelector)) {
      for (const element of [root, ...root.querySelectorAll('*')]) {
        if (element.closest('svg, iframe, script, style, noscript, template')) continue;
        let text = '';
        let control = false;
        // An empty field shows its placeholder, in the placeholder's colour.
        let pseudo: string | null = null;
        if (element instanceof HTMLInputElement) {
          if (!TEXT_FIELDS.has(element.type)) continue;
          text = element.type === 'password' && element.value !== '' ? '••••' : element.value;
          if (text.trim() === '') [text, pseudo] = [element.placeholder, '::placeholder'];
          control = true;
        } else if (element instanceof HTMLTextAreaElement) {
          text = element.value;
          if (text.trim() === '') [text, pseudo] = [element.placeholder, '::placeholder'];
          control = true;
        } else if (element instanceof HTMLSelectElement) {
          text = element.selectedOptions[0]?.textContent ?? '';
          control = true;
        } else if (element instanceof HTMLOptionElement) {
          continue;
        } else {
          text = [...element.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE).map((node) => node.textContent ?? '').join('');
        }
        if (text.trim() === '') continue;
        const box = element.getBoundingClientRect();
        if (box.width === 0 || box.height === 0) continue;
        const style = getComputedStyle(element);
        if (style.visibility !== 'visible' || element.closest('[hidden]')) continue;
        // A disabled control is exempt, as it is from WCAG's contrast rule.
        if (element.closest(':disabled, [aria-disabled="true"]')) continue;
        let opacity = 1;
        for (let node: Element | null = element; node; node = node.parentElement) opacity *= Number(getComputedStyle(node).opacity);
        const colour = parse(pseudo ? getComputedStyle(element, pseudo).color : style.color);
        // Transparent text is not shown (a drop zone's label outside a drag).
        if (!colour || colour[3] * opacity === 0) continue;
        const size = Number.parseFloat(style.fontSize);
        const bold = Number(style.fontWeight) >= 700;
        items.push({
          element,
          control,
          colour: [colour[0], colour[1], colour[2], colour[3] * opacity],
          large: size >= 24 || (bold && size >= 18.66),
          text: (pseudo ? 'placeholder: ' : '') + text.trim().replace(/\s+/g, ' ').slice(0, 40),
          selector: describe(element),
          worst: null,
          unseen: false,
        });
      }
    }
    window.__contrast = { items, scrolled: [], rects: new Map() };
  }, scope);

  for (let round = 0; round < 200; round += 1) {
    // The line boxes of every text not yet measured that show now, with text still painted.
    const showing = await page.evaluate(() => {
      const state = window.__contrast!;
      const clipBoxes = (element: Element): DOMRect[] => {
        const boxes: DOMRect[] = [];
        for (let node: Element | null = element; node; node = node.parentElement) {
          const style = getComputedStyle(node);
          // A box that hides its overflow clips what it holds to its padding box, its own text
          // included (a chip cut short with an ellipsis paints nothing over its border).
          if (style.overflowX !== 'visible' || style.overflowY !== 'visible') {
            const outer = node.getBoundingClientRect();
            // Text cut short with an ellipsis keeps to its own content box.
            const inset = node === element && style.textOverflow === 'ellipsis' ? Number.parseFloat(style.paddingLeft) : 0;
            const insetRight = node === element && style.textOverflow === 'ellipsis' ? Number.parseFloat(style.paddingRight) : 0;
            boxes.push(new DOMRect(outer.left + node.clientLeft + inset, outer.top + node.clientTop, (node.clientWidth || outer.width) - inset - insetRight, node.clientHeight || outer.height));
          }
          if (style.position === 'fixed') break;
        }
        boxes.push(new DOMRect(0, 0, window.innerWidth, window.innerHeight));
        return boxes;
      };
      const lineBoxes = (item: (typeof state.items)[number]): DOMRect[] => {
        const { element } = item;
        if (item.control) {
          const style = getComputedStyle(element);
          const outer = element.getBoundingClientRect();
          const left = outer.left + Number.parseFloat(style.borderLeftWidth) + Number.parseFloat(style.paddingLeft);
          const top = outer.top + Number.parseFloat(style.borderTopWidth) + Number.parseFloat(style.paddingTop);
          const right = outer.right - Number.parseFloat(style.borderRightWidth) - Number.parseFloat(style.paddingRight);
          const bottom = outer.bottom - Number.parseFloat(style.borderBottomWidth) - Number.parseFloat(style.paddingBottom);
          // A select's text leaves room for its arrow on the right.
          return [new DOMRect(left, top, Math.max(0, right - left - (element instanceof HTMLSelectElement ? 16 : 0)), Math.max(0, bottom - top))];
        }
        const rects: DOMRect[] = [];
        for (const node of element.childNodes) {
          if (node.nodeType !== Node.TEXT_NODE || (node.textContent ?? '').trim() === '') continue;
          const range = document.createRange();
          range.selectNodeContents(node);
          rects.push(...range.getClientRects());
        }
        return rects;
      };
      // Whether a layer over the text paints anything: a bare overlay (an empty chart's message
      // box) leaves the text in sight.
      const paints = (layer: Element, under: Element): boolean => {
        let painted = false;
        for (let node: Element | null = layer; node && !node.contains(under); node = node.parentElement) {
          const style = getComputedStyle(node);
          // An invisible layer (a file input spread over its drop zone) paints nothing.
          if (Number(style.opacity) === 0 || style.visibility === 'hidden') return false;
          if (painted) continue;
          const fill = style.backgroundColor.match(/rgba?\(([^)]+)\)/)?.[1].split(/[ ,/]+/).filter(Boolean).map(Number);
          if (fill && (fill.length < 4 || fill[3] > 0)) painted = true;
          if (style.backgroundImage !== 'none' || style.backdropFilter !== 'none') painted = true;
        }
        return painted;
      };
      const visible = (item: (typeof state.items)[number]): Array<[number, number, number, number]> => {
        const clips = clipBoxes(item.element);
        const result: Array<[number, number, number, number]> = [];
        for (const rect of lineBoxes(item)) {
          // The glyphs fill the middle of the line box: its outer fifth above and below is
          // left out, so a tight badge is judged by its own fill.
          let left = rect.left + 0.5;
          let right = rect.right - 0.5;
          let top = rect.top + rect.height * (item.control ? 0.1 : 0.2);
          let bottom = rect.bottom - rect.height * (item.control ? 0.1 : 0.2);
          for (const clip of clips) {
            left = Math.max(left, clip.left);
            right = Math.min(right, clip.right);
            top = Math.max(top, clip.top);
            bottom = Math.min(bottom, clip.bottom);
          }
          if (right - left < 1 || bottom - top < 1) continue;
          // Text under another layer (a sticky header, a floating toolbar, a dialog's backdrop) is
          // not seen there: the line box is judged in cells of 5 px, each where it shows.
          for (let y = Math.floor(top); y < bottom; y += 5) {
            for (let x = Math.floor(left); x < right; x += 5) {
              const cell: [number, number, number, number] = [x, y, Math.min(Math.ceil(right), x + 5), Math.min(Math.ceil(bottom), y + 5)];
              // Its four corners must all show the text.
              const points = [[cell[0] + 0.5, cell[1] + 0.5], [cell[2] - 0.5, cell[1] + 0.5], [cell[0] + 0.5, cell[3] - 0.5], [cell[2] - 0.5, cell[3] - 0.5]];
              const shown = points.every(([px, py]) => {
                const hit = document.elementFromPoint(px, py);
                return hit !== null && (item.element.contains(hit) || hit.contains(item.element) || !paints(hit, item.element));
              });
              if (shown) result.push(cell);
            }
          }
        }
        return result;
      };
      state.rects = new Map();
      const pending = () => state.items.map((item, index) => [item, index] as const).filter(([item]) => !item.worst && !item.unseen);
      for (const [item, index] of pending()) {
        const rects = visible(item);
        if (rects.length > 0) state.rects.set(index, rects);
      }
      if (state.rects.size === 0) {
        // Nothing left in view: bring the next text into view, or give it up.
        for (const [item, index] of pending()) {
          const before: Array<[Element, number, number]> = [];
          for (let node = item.element.parentElement; node; node = node.parentElement) before.push([node, node.scrollLeft, node.scrollTop]);
          item.element.scrollIntoView({ block: 'center', inline: 'nearest' });
          for (const [node, left, top] of before) {
            if (node.scrollLeft !== left || node.scrollTop !== top) {
              if (!state.scrolled.some(([known]) => known === node)) state.scrolled.push([node, left, top]);
            }
          }
          const rects = visible(item);
          if (rects.length > 0) {
            state.rects.set(index, rects);
            for (const [other, otherIndex] of pending()) {
              if (otherIndex === index) continue;
              const more = visible(other);
              if (more.length > 0) state.rects.set(otherIndex, more);
            }
            break;
          }
          item.unseen = true;
        }
      }
      return state.rects.size;
    });
    if (showing === 0) break;
    await page.evaluate((css) => {
      const style = document.createElement('style');
      style.id = 'contrast-transparent-text';
      style.textContent = css;
      document.head.append(style);
    }, TRANSPARENT_TEXT);
    const shot = await page.screenshot({ animations: 'disabled', caret: 'hide', scale: 'css' });
    await page.evaluate(() => document.getElementById('contrast-transparent-text')?.remove());
    await page.evaluate(async (png) => {
      const state = window.__contrast!;
      const image = new Image();
      image.src = `data:image/png;base64,${png}`;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.naturalWidth;
      canvas.height = image.naturalHeight;
      const context = canvas.getContext('2d', { willReadFrequently: true })!;
      context.drawImage(image, 0, 0);
      const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
      const channel = (value: number) => {
        const c = value / 255;
        return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      };
      const luminance = (r: number, g: number, b: number) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
      for (const [index, rects] of state.rects) {
        const item = state.items[index];
        const [tr, tg, tb, ta] = item.colour;
        let worst = { ratio: Infinity, back: '' };
        const seen = new Set<number>();
        for (const [left, top, right, bottom] of rects) {
          for (let y = Math.max(0, top); y < Math.min(canvas.height, bottom); y += 1) {
            for (let x = Math.max(0, left); x < Math.min(canvas.width, right); x += 1) {
              const offset = (y * canvas.width + x) * 4;
              const key = (pixels[offset] << 16) | (pixels[offset + 1] << 8) | pixels[offset + 2];
              if (seen.has(key)) continue;
              seen.add(key);
              const [r, g, b] = [pixels[offset], pixels[offset + 1], pixels[offset + 2]];
              // Translucent text is painted over this very pixel.
              const text = luminance(tr * ta + r * (1 - ta), tg * ta + g * (1 - ta), tb * ta + b * (1 - ta));
              const back = luminance(r, g, b);
              const ratio = (Math.max(text, back) + 0.05) / (Math.min(text, back) + 0.05);
              if (ratio < worst.ratio) worst = { ratio, back: `${r},${g},${b}` };
            }
          }
        }
        if (worst.ratio !== Infinity) item.worst = worst;
        else item.unseen = true;
      }
    }, shot.toString('base64'));
  }

  return page.evaluate(() => {
    const state = window.__contrast!;
    for (const [node, left, top] of state.scrolled.reverse()) node.scrollTo(left, top);
    const findings = state.items
      .filter((item) => item.worst)
      .map((item) => ({
        text: item.text,
        ratio: Math.floor(item.worst!.ratio * 100) / 100,
        large: item.large,
        selector: item.selector,
        colours: [item.colour.slice(0, 3).map(Math.round).join(','), item.worst!.back],
      }));
    const unseen = state.items.filter((item) => item.unseen).map((item) => `"${item.text}" (${item.selector})`);
    delete window.__contrast;
    return { findings, unseen };
  });
}
