// Layout files: the layout and the brand kit as JSON, written for download and read back.

import { createBuilderBlock } from './createBlock';
import { type BrandKit, type BuilderBlock, defaultBrandKit, isBuilderBlockType } from './builderTypes';
import { isPlainObject } from '../../kit';

export const LAYOUT_FILE_NAME = 'velmora-template.json';
export const LAYOUT_FILE_TYPE = 'application/json';
export const INVALID_LAYOUT_FILE_MESSAGE = 'This is not a valid Velmora Studio template file.';

export function layoutFileText(kit: BrandKit, blocks: readonly BuilderBlock[]): string {
  return JSON.stringify({ version: 1, brandKit: kit, blocks }, null, 2);
}

// The kit's text fields that the value holds as texts, over the defaults.
export function readBrandKit(value: unknown): BrandKit | null {
  if (!isPlainObject(value)) return null;
  const kit: BrandKit = { ...defaultBrandKit };
  for (const key of Object.keys(kit) as (keyof BrandKit)[]) {
    const field = value[key];
    if (typeof field === 'string') kit[key] = field;
  }
  return kit;
}

const ALIGNMENTS = new Set(['left', 'center', 'right']);

// The stored fields over a new block of the entry's type: a field counts only when it has the
// type the block gives it, so a hand-edited file cannot put a list where a colour belongs.
export function readBlock(entry: unknown, kit: BrandKit): BuilderBlock | null {
  if (!isPlainObject(entry) || !isBuilderBlockType(entry.type)) return null;
  const block = createBuilderBlock(entry.type, kit);
  const fields = block as unknown as Record<string, unknown>;
  const optionalTexts = ['secondaryContent', 'tertiaryContent', 'url', 'alt'];
  for (const [key, value] of Object.entries(entry)) {
    if (key === 'id' || key === 'type') continue;
    if (key === 'alignment') {
      if (typeof value === 'string' && ALIGNMENTS.has(value)) block.alignment = value as BuilderBlock['alignment'];
      continue;
    }
    const current = fields[key];
    const expected = optionalTexts.includes(key) ? 'string' : typeof current;
    if (current === undefined && !optionalTexts.includes(key)) continue;
    if (typeof value === expected && (typeof value !== 'number' || Number.isFinite(value))) fields[key] = value;
  }
  return block;
}

export type LayoutFileResult = { ok: true; blocks: BuilderBlock[]; kit: BrandKit | null } | { ok: false; message: string };

export function readLayoutFile(text: string, currentKit: BrandKit): LayoutFileResult {
  const failure: LayoutFileResult = { ok: false, message: INVALID_LAYOUT_FILE_MESSAGE };
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return failure;
  }
  if (!isPlainObject(parsed) || !Array.isArray(parsed.blocks)) return failure;
  let fileKit: BrandKit | null = null;
  if (parsed.brandKit !== undefined) {
    fileKit = readBrandKit(parsed.brandKit);
    if (!fileKit) return failure;
  }
  const blocks: BuilderBlock[] = [];
  for (const entry of parsed.blocks) {
    const block = readBlock(entry, fileKit ?? currentKit);
    if (!block) return failure;
    blocks.push(block);
  }
  return { ok: true, blocks, kit: fileKit };
}
