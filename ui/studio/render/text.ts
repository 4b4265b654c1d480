// The plain-text version of a studio document.

import type { StudioBlock, StudioDocument } from '../model/types';
import { studioHtmlText } from './sanitize';

function blockText(block: StudioBlock): string {
  if (block.hidden) return '';
  switch (block.type) {
    case 'image': {
      const alt = (block.alt ?? '').trim();
      return alt ? `[Image: ${alt}]` : '[Image]';
    }
    case 'divider':
      return '-'.repeat(30);
    case 'spacer':
      return '';
    case 'social':
      return (block.socialLinks ?? [])
        .filter((link) => link.enabled && (link.url ?? '').trim() !== '')
        .map((link) => `${link.label}: ${link.url.trim()}`)
        .join('\n');
    default:
      return [studioHtmlText(block.content), ...(block.children ?? []).map(blockText)].filter((text) => text !== '').join('\n\n');
  }
}

export function renderStudioText(document: StudioDocument): string {
  const body = document.blocks
    .map(blockText)
    .filter((text) => text !== '')
    .join('\n\n');
  return [document.settings.subject ?? '', document.settings.preheader ?? '', body]
    .filter((part) => part.trim() !== '')
    .join('\n\n')
    .trim();
}
