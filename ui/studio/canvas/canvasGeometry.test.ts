import { describe, expect, it } from 'vitest';
import { createDefaultStudioDocument, createStudioBlock } from '../model/blocks';
import { autoScrollSpeed, canvasBlockStyle, dragOverScrollStep, emailAreaMaxWidth, fitZoom, isLiveHref, pointerDragStarted, spacerHeight } from './canvasGeometry';
import { normalizeRichTextHtml } from './richTextHtml';

describe('emailAreaMaxWidth', () => {
  const document = createDefaultStudioDocument();
  document.settings.width = 700;
  it.each([
    ['desktop', 640],
    ['tablet', 560],
    ['mobile', 375],
  ] as const)('a 700 px design on %s shows %d px wide', (device, width) => expect(emailAreaMaxWidth(document, device)).toBe(width));
  it('keeps a narrower design width', () => expect(emailAreaMaxWidth({ ...document, settings: { ...document.settings, width: 500 } }, 'desktop')).toBe(500));
});

describe('canvasBlockStyle', () => {
  it('maps the block style, drawing a border only when it has a width', () => {
    const button = createStudioBlock('button');
    button.style.maxWidth = 300;
    button.style.typography.letterSpacing = 1.5;
    expect(canvasBlockStyle(button.style)).toEqual({
      backgroundColor: 'transparent',
      color: '#ffffff',
      fontFamily: 'Arial, Helvetica, sans-serif',
      fontSize: '16px',
      fontWeight: 700,
      lineHeight: 1.5,
      letterSpacing: '1.5px',
      textAlign: 'center',
      padding: '16px 16px 16px 16px',
      margin: '0px 0px 0px 0px',
      borderRadius: '8px',
      width: '100%',
      maxWidth: '300px',
      boxSizing: 'border-box',
    });
    const divider = createStudioBlock('divider');
    divider.style.backgroundColor = '';
    const css = canvasBlockStyle(divider.style);
    expect(css.border).toBe('1px solid #e5e7eb');
    expect('backgroundColor' in css).toBe(false);
  });

  it('gives a spacer without padding 8 px', () => {
    const spacer = createStudioBlock('spacer');
    expect(spacerHeight(spacer.style)).toBe(48);
    spacer.style.padding = { top: 0, right: 0, bottom: 0, left: 0 };
    expect(spacerHeight(spacer.style)).toBe(8);
  });
});

describe('zoom and scrolling', () => {
  it.each([
    [null, 'desktop', 100],
    [1000, 'desktop', 141],
    [200, 'desktop', 25],
    [3000, 'mobile', 200],
  ] as const)('fit with stage width %s on %s', (width, device, zoom) => expect(fitZoom(width, device)).toBe(zoom));

  it.each([
    // stage 0..500: band = max(56, 80) = 80
    [0, -24],
    [40, -12],
    [79, -4],
    [250, 0],
    [460, 12],
    [520, 24],
  ])('pointer at y %d scrolls %d per frame', (y, speed) => expect(autoScrollSpeed(y, 0, 500)).toBe(speed));

  it.each([
    [100, -18],
    [300, 0],
    [460, 18],
  ])('a native drag at y %d over a zone scrolls %d', (y, step) => expect(dragOverScrollStep(y, 28, 528)).toBe(step));

  it.each([
    [3, 4, false],
    [6, 0, true],
    [4, 5, true],
  ])('moved %d, %d: drag started %s', (dx, dy, started) => expect(pointerDragStarted(10, 10, 10 + dx, 10 + dy)).toBe(started));

  it.each([
    ['https://example.com', true],
    ['  JavaScript:alert(1)', false],
    ['', false],
    [undefined, false],
  ])('href %s is live: %s', (href, live) => expect(isLiveHref(href)).toBe(live));
});

describe('normalizeRichTextHtml', () => {
  it.each([
    ['Hello<div><br></div><div>World</div>', 'Hello<br><br>World'],
    ['<DIV>one</DIV><div>two</div>', 'one<br>two'],
    ['<br><br>text<br>', 'text'],
    ['  <b>bold</b>  ', '<b>bold</b>'],
  ])('%s', (html, expected) => expect(normalizeRichTextHtml(html)).toBe(expected));
});
