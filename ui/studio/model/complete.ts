// Documents read from storage or imported from a file pass only a shape check. This fills what
// the renderers, checks and canvas read but the file may lack (settings, style records, children)
// from the defaults, keeping every value that is present and of the right kind.

import { DEFAULT_STUDIO_SETTINGS, defaultStudioBlockStyle } from './blocks';
import { deepCopy } from './ids';
import type { StudioBlock, StudioBlockStyle, StudioDocument } from './types';
import { isPlainObject } from '../../kit';

type Loose = Record<string, unknown>;

// Takes the stored field when it has the default's kind (number, text, record), else the default.
function overlay<T extends object>(defaults: T, stored: unknown): T {
  if (!isPlainObject(stored)) return deepCopy(defaults);
  const out: Loose = { ...stored };
  for (const [key, fallback] of Object.entries(defaults)) {
    const value = stored[key];
    if (isPlainObject(fallback)) out[key] = overlay(fallback, value);
    else if (typeof value !== typeof fallback || (typeof value === 'number' && !Number.isFinite(value))) out[key] = fallback;
  }
  return out as T;
}

function completeStyle(stored: unknown): StudioBlockStyle {
  const style = overlay(defaultStudioBlockStyle(), stored);
  if (style.maxWidth !== undefined && (typeof style.maxWidth !== 'number' || !Number.isFinite(style.maxWidth))) delete style.maxWidth;
  return style;
}

function completeBlock(block: StudioBlock): StudioBlock {
  const loose = block as unknown as Loose;
  block.style = completeStyle(loose.style);
  block.children = Array.isArray(loose.children) ? (loose.children as StudioBlock[]).filter(isPlainObject).map((child) => completeBlock(child as StudioBlock)) : [];
  if (typeof block.name !== 'string') block.name = String(block.type ?? 'Block');
  for (const field of ['content', 'href', 'src', 'alt'] as const) {
    if (field in block && typeof loose[field] !== 'string') delete block[field];
  }
  if ('socialLinks' in block) {
    if (!Array.isArray(loose.socialLinks)) delete block.socialLinks;
    else
      block.socialLinks = (loose.socialLinks as unknown[]).filter(isPlainObject).map((link) => ({
        platform: String(link.platform ?? ''),
        label: String(link.label ?? link.platform ?? ''),
        url: typeof link.url === 'string' ? link.url : '',
        enabled: link.enabled === true,
      }));
  }
  return block;
}

export function completeStudioDocument(document: StudioDocument): StudioDocument {
  const copy = deepCopy(document);
  copy.settings = overlay(DEFAULT_STUDIO_SETTINGS, (document as unknown as Loose).settings);
  const now = new Date().toISOString();
  if (typeof copy.createdAt !== 'string') copy.createdAt = now;
  if (typeof copy.updatedAt !== 'string') copy.updatedAt = copy.createdAt;
  copy.blocks = Array.isArray(copy.blocks) ? copy.blocks.filter(isPlainObject).map((block) => completeBlock(block)) : [];
  return copy;
}

// A block tree from outside (clipboard, component file, stored library) made safe to draw:
// a copy with every style record and children list present.
export function completeStudioBlock(block: StudioBlock): StudioBlock {
  return completeBlock(deepCopy(block));
}
