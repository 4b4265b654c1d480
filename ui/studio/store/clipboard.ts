// The studio's blocks on the system clipboard, as JSON text:
//   {"type": "velmora-studio-blocks", "version": 2, "blocks": [...]}
// The reader also takes the older single-block form {"type": "velmora-studio-block", "block": {...}}.

import { reidentifyStudioBlock } from '../model/blocks';
import { completeStudioBlock } from '../model/complete';
import { isStudioBlockType, type StudioBlock } from '../model/types';
import { isPlainObject } from '../../kit';

export const STUDIO_CLIPBOARD_TYPE = 'velmora-studio-blocks';
export const STUDIO_CLIPBOARD_LEGACY_TYPE = 'velmora-studio-block';
export const STUDIO_CLIPBOARD_VERSION = 2;

// Trees nested deeper than any design could be are refused rather than walked.
export const STUDIO_MAX_BLOCK_DEPTH = 200;

export function isValidStudioBlock(value: unknown, depth = 0): value is StudioBlock {
  if (!isPlainObject(value) || depth > STUDIO_MAX_BLOCK_DEPTH) return false;
  if (typeof value.id !== 'string' || !isStudioBlockType(value.type)) return false;
  if (!Array.isArray(value.children) || !value.children.every((child) => isValidStudioBlock(child, depth + 1))) return false;
  return isPlainObject(value.style);
}

export function studioClipboardText(blocks: readonly StudioBlock[]): string {
  return JSON.stringify({ type: STUDIO_CLIPBOARD_TYPE, version: STUDIO_CLIPBOARD_VERSION, blocks }, null, 2);
}

// Blocks from clipboard text, re-identified so a paste never repeats an id; null for anything
// that is not the studio's own format.
export function parseStudioClipboardText(text: string | null | undefined): StudioBlock[] | null {
  if (typeof text !== 'string') return null;
  const trimmed = text.trim();
  if (!trimmed || trimmed.startsWith('<')) return null;
  let value: unknown;
  try {
    value = JSON.parse(trimmed);
  } catch {
    return null;
  }
  if (!isPlainObject(value)) return null;
  if (value.type === STUDIO_CLIPBOARD_TYPE) {
    const blocks = value.blocks;
    if (!Array.isArray(blocks) || blocks.length === 0 || !blocks.every((block) => isValidStudioBlock(block))) return null;
    return blocks.map((block) => completeStudioBlock(reidentifyStudioBlock(block)));
  }
  if (value.type === STUDIO_CLIPBOARD_LEGACY_TYPE && isValidStudioBlock(value.block)) {
    return [completeStudioBlock(reidentifyStudioBlock(value.block))];
  }
  return null;
}

interface TextClipboard {
  writeText(text: string): Promise<void>;
  readText(): Promise<string>;
}

function systemClipboard(): TextClipboard | null {
  try {
    const clipboard = typeof navigator !== 'undefined' ? (navigator.clipboard as TextClipboard | undefined) : undefined;
    return clipboard ?? null;
  } catch {
    return null;
  }
}

export async function writeStudioClipboard(blocks: readonly StudioBlock[]): Promise<boolean> {
  const clipboard = systemClipboard();
  if (!clipboard || typeof clipboard.writeText !== 'function' || blocks.length === 0) return false;
  try {
    await clipboard.writeText(studioClipboardText(blocks));
    return true;
  } catch {
    return false;
  }
}

export async function readStudioClipboard(): Promise<StudioBlock[] | null> {
  const clipboard = systemClipboard();
  if (!clipboard || typeof clipboard.readText !== 'function') return null;
  let text: string;
  try {
    text = await clipboard.readText();
  } catch {
    return null;
  }
  return parseStudioClipboardText(text);
}
