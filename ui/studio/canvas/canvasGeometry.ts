// Pure measures of the canvas: device widths, the e-mail area's width, block styles as CSS, the
// fit-to-screen zoom and the auto-scroll speeds of a drag near the stage's edges.
import type { CSSProperties } from 'react';
import type { StudioBlockStyle, StudioDocument } from '../model/types';
import { isSafeStudioLink } from '../render/escape';

export type StudioDevice = 'desktop' | 'tablet' | 'mobile';

export const studioDeviceWidths: Readonly<Record<StudioDevice, number>> = { desktop: 640, tablet: 560, mobile: 375 };

// The e-mail area never shows wider than the current device (the exports keep the document's width).
export function emailAreaMaxWidth(document: StudioDocument, device: StudioDevice): number {
  const width = Number(document.settings.width);
  const deviceWidth = studioDeviceWidths[device];
  return Number.isFinite(width) && width > 0 ? Math.min(width, deviceWidth) : deviceWidth;
}

function px(value: number | undefined): string {
  return `${Number.isFinite(value) ? value : 0}px`;
}

function sides(spacing: { top: number; right: number; bottom: number; left: number } | undefined): string {
  const value = spacing ?? { top: 0, right: 0, bottom: 0, left: 0 };
  return `${px(value.top)} ${px(value.right)} ${px(value.bottom)} ${px(value.left)}`;
}

export function canvasBlockStyle(style: StudioBlockStyle): CSSProperties {
  const typography = style.typography;
  const css: CSSProperties = {};
  if (style.backgroundColor) css.backgroundColor = style.backgroundColor;
  css.color = typography?.color;
  css.fontFamily = typography?.fontFamily;
  css.fontSize = px(typography?.fontSize);
  css.fontWeight = typography?.fontWeight;
  css.lineHeight = typography?.lineHeight;
  css.letterSpacing = px(typography?.letterSpacing);
  css.textAlign = typography?.align;
  css.padding = sides(style.padding);
  css.margin = sides(style.margin);
  if (style.border && style.border.width > 0) css.border = `${style.border.width}px ${style.border.style} ${style.border.color}`;
  css.borderRadius = px(style.border?.radius);
  css.width = style.width;
  if (style.maxWidth !== undefined) css.maxWidth = px(style.maxWidth);
  css.boxSizing = 'border-box';
  return css;
}

export function spacerHeight(style: StudioBlockStyle): number {
  return Math.max(8, (style.padding?.top ?? 0) + (style.padding?.bottom ?? 0));
}

export const ZOOM_PRESETS: readonly number[] = [25, 50, 75, 100, 125, 150, 200];

// Fit to screen: the stage's inner width less 96 (at least 160) over the device width, in whole
// percent within 25..200.
export function fitZoom(stageInnerWidth: number | null, device: StudioDevice): number {
  if (stageInnerWidth === null) return 100;
  const available = Math.max(160, stageInnerWidth - 96);
  return Math.min(200, Math.max(25, Math.floor((available / studioDeviceWidths[device]) * 100)));
}

// The speed, in pixels per animation frame, at which a pointer drag scrolls the stage: negative in
// the top band, positive in the bottom band, 0 elsewhere.
export function autoScrollSpeed(pointerY: number, stageTop: number, stageBottom: number): number {
  const height = stageBottom - stageTop;
  const band = Math.min(96, Math.max(56, height * 0.16));
  if (pointerY < stageTop + band) return -Math.max(4, Math.round(24 * Math.min(1, (stageTop + band - pointerY) / band)));
  if (pointerY > stageBottom - band) return Math.max(4, Math.round(24 * Math.min(1, (pointerY - (stageBottom - band)) / band)));
  return 0;
}

// A native drag over a drop zone near the stage's top or bottom edge scrolls it by this much.
export function dragOverScrollStep(pointerY: number, stageTop: number, stageBottom: number): number {
  if (pointerY - stageTop <= 72) return -18;
  if (stageBottom - pointerY <= 72) return 18;
  return 0;
}

export const POINTER_DRAG_THRESHOLD = 6;

export function pointerDragStarted(startX: number, startY: number, x: number, y: number): boolean {
  return Math.hypot(x - startX, y - startY) >= POINTER_DRAG_THRESHOLD;
}

// Links on the canvas never run script: a "javascript:" address (or any other unsafe scheme) is
// not made live.
export function isLiveHref(href: string | undefined): boolean {
  return typeof href === 'string' && href.trim() !== '' && isSafeStudioLink(href);
}
