// A content fingerprint of a block tree, so the same design is not saved twice: ids, links and
// social lists are left out; 32-bit FNV-1a over the JSON text's UTF-16 units, in base 36.

import type { StudioBlock } from '../model/types';

interface FingerprintNode {
  type: unknown;
  name?: unknown;
  content?: unknown;
  href?: unknown;
  src?: unknown;
  alt?: unknown;
  locked: boolean;
  hidden: boolean;
  style?: unknown;
  children: FingerprintNode[];
}

function node(block: StudioBlock): FingerprintNode {
  return {
    type: block.type,
    name: block.name,
    content: block.content,
    href: block.href,
    src: block.src,
    alt: block.alt,
    locked: block.locked === true,
    hidden: block.hidden === true,
    style: block.style,
    children: (Array.isArray(block.children) ? block.children : []).map(node),
  };
}

export function fnv1a(text: string): number {
  let hash = 2166136261;
  for (let index = 0; index < text.length; index += 1) {
    hash ^= text.charCodeAt(index);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash >>> 0;
}

export function componentFingerprint(root: StudioBlock): string {
  return fnv1a(JSON.stringify(node(root))).toString(36);
}
