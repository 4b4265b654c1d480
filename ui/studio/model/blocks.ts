// The block factory, the default document and the block palette.

import { createStudioId, deepCopy, nowIso } from './ids';
import type {
  StudioBlock,
  StudioBlockStyle,
  StudioBlockType,
  StudioDocument,
  StudioDocumentSettings,
  StudioPaletteEntry,
  StudioSocialLink,
  StudioSpacing,
} from './types';

export const STUDIO_PLACEHOLDER_LINK = 'https://example.com';
// A picture that comes with the application, so a new design looks whole without the network.
export const STUDIO_PLACEHOLDER_IMAGE = '/studio/sample-image.png';

export const DEFAULT_STUDIO_SETTINGS: StudioDocumentSettings = {
  width: 640,
  backgroundColor: '#f3f4f6',
  contentBackgroundColor: '#ffffff',
  preheader: 'Add a concise preheader for inbox previews',
  subject: 'Your email subject',
};

function spacing(top: number, right = top, bottom = top, left = right): StudioSpacing {
  return { top, right, bottom, left };
}

export function defaultStudioBlockStyle(): StudioBlockStyle {
  return {
    backgroundColor: 'transparent',
    padding: spacing(12, 16),
    margin: spacing(0),
    border: { width: 0, style: 'solid', color: '#e5e7eb', radius: 0 },
    typography: {
      fontFamily: 'Arial, Helvetica, sans-serif',
      fontSize: 16,
      fontWeight: 400,
      lineHeight: 1.5,
      letterSpacing: 0,
      align: 'left',
      color: '#374151',
    },
    width: '100%',
  };
}

interface SocialPlatform {
  platform: string;
  label: string;
  enabled: boolean;
  glyph: string;
}

export const STUDIO_SOCIAL_PLATFORMS: readonly SocialPlatform[] = [
  { platform: 'facebook', label: 'Facebook', enabled: true, glyph: 'f' },
  { platform: 'instagram', label: 'Instagram', enabled: true, glyph: '◎' },
  { platform: 'linkedin', label: 'LinkedIn', enabled: true, glyph: 'in' },
  { platform: 'youtube', label: 'YouTube', enabled: false, glyph: '▶' },
  { platform: 'x', label: 'X / Twitter', enabled: false, glyph: 'X' },
  { platform: 'tiktok', label: 'TikTok', enabled: false, glyph: '♪' },
  { platform: 'whatsapp', label: 'WhatsApp', enabled: false, glyph: '☎' },
  { platform: 'telegram', label: 'Telegram', enabled: false, glyph: '➤' },
  { platform: 'threads', label: 'Threads', enabled: false, glyph: '@' },
  { platform: 'pinterest', label: 'Pinterest', enabled: false, glyph: 'P' },
  { platform: 'snapchat', label: 'Snapchat', enabled: false, glyph: '◉' },
  { platform: 'discord', label: 'Discord', enabled: false, glyph: 'D' },
  { platform: 'reddit', label: 'Reddit', enabled: false, glyph: 'r/' },
  { platform: 'github', label: 'GitHub', enabled: false, glyph: 'GH' },
  { platform: 'website', label: 'Website', enabled: false, glyph: '↗' },
  { platform: 'email', label: 'Email', enabled: false, glyph: '✉' },
];

// The glyph a platform shows on the canvas: its own, else the first letter of its label.
export function studioSocialGlyph(link: Pick<StudioSocialLink, 'platform' | 'label'>): string {
  const known = STUDIO_SOCIAL_PLATFORMS.find((entry) => entry.platform === link.platform);
  if (known) return known.glyph;
  return (link.label ?? '').slice(0, 1).toUpperCase();
}

export function defaultStudioSocialLinks(): StudioSocialLink[] {
  return STUDIO_SOCIAL_PLATFORMS.map(({ platform, label, enabled }) => ({ platform, label, url: '', enabled }));
}

// Views use these three when a social block has no list of its own.
export function fallbackStudioSocialLinks(): StudioSocialLink[] {
  return defaultStudioSocialLinks().slice(0, 3);
}

export function socialLinksForDisplay(block: Pick<StudioBlock, 'socialLinks'>): StudioSocialLink[] {
  const links = block.socialLinks;
  return Array.isArray(links) && links.length > 0 ? links : fallbackStudioSocialLinks();
}

export const DEFAULT_TEXT_CONTENT =
  'Write a clear and focused message for your audience. Keep paragraphs short and guide readers toward one action.';
// The footer carries the unsubscribe link the pre-send check asks for.
export const DEFAULT_FOOTER_CONTENT =
  'You received this email because you subscribed to our updates.<br><a href="{{unsubscribe_url}}" style="color:inherit;text-decoration:underline">Unsubscribe</a> | Privacy Policy';

type BlockExtras = Pick<StudioBlock, 'content' | 'href' | 'src' | 'alt' | 'socialLinks'>;

// Fields are written in the record's order: id, type, name, the kind's own fields, children, style.
function block(type: StudioBlockType, name: string, extras: BlockExtras = {}, prefix: string = type): StudioBlock {
  return { id: createStudioId(prefix), type, name, ...extras, children: [], style: defaultStudioBlockStyle() };
}

function column(name: string): StudioBlock {
  const made = block('section', name, {}, 'column');
  made.style.backgroundColor = '#f9fafb';
  made.style.padding = spacing(18);
  made.children = [createStudioBlock('text')];
  return made;
}

export function createStudioBlock(type: StudioBlockType): StudioBlock {
  switch (type) {
    case 'section': {
      const made = block(type, 'Section');
      made.style.backgroundColor = '#ffffff';
      made.style.padding = spacing(28);
      return made;
    }
    case 'columns': {
      const made = block(type, 'Two Columns');
      made.children = [column('Left Column'), column('Right Column')];
      made.style.padding = spacing(8);
      return made;
    }
    case 'heading': {
      const made = block(type, 'Heading', { content: 'Your compelling headline' });
      made.style.padding = spacing(8, 16);
      Object.assign(made.style.typography, { fontSize: 30, fontWeight: 700, lineHeight: 1.2, align: 'center', color: '#1f2937' });
      return made;
    }
    case 'text': {
      const made = block(type, 'Text', { content: DEFAULT_TEXT_CONTENT });
      Object.assign(made.style.typography, { fontSize: 16, lineHeight: 1.65, color: '#4b5563' });
      return made;
    }
    case 'button': {
      const made = block(type, 'Button', { content: 'Learn more', href: STUDIO_PLACEHOLDER_LINK });
      made.style.backgroundColor = 'transparent';
      made.style.padding = spacing(16);
      made.style.border = { width: 0, style: 'solid', color: '#7f1d1d', radius: 8 };
      Object.assign(made.style.typography, { fontSize: 16, fontWeight: 700, align: 'center', color: '#ffffff' });
      return made;
    }
    case 'image': {
      const made = block(type, 'Image', { href: '', src: STUDIO_PLACEHOLDER_IMAGE, alt: 'Email campaign visual' });
      made.style.padding = spacing(0);
      made.style.border = { width: 0, style: 'solid', color: '#e5e7eb', radius: 8 };
      return made;
    }
    case 'divider': {
      const made = block(type, 'Divider');
      made.style.padding = spacing(18, 16);
      made.style.border = { width: 1, style: 'solid', color: '#e5e7eb', radius: 0 };
      return made;
    }
    case 'spacer': {
      const made = block(type, 'Spacer');
      made.style.padding = spacing(24, 0);
      return made;
    }
    case 'social': {
      const made = block(type, 'Social Links', {
        content: 'Facebook  •  Instagram  •  LinkedIn',
        socialLinks: defaultStudioSocialLinks(),
      });
      Object.assign(made.style.typography, { fontSize: 14, fontWeight: 600, align: 'center', color: '#7f1d1d' });
      return made;
    }
    case 'footer': {
      const made = block(type, 'Footer', { content: DEFAULT_FOOTER_CONTENT });
      made.style.backgroundColor = '#111827';
      made.style.padding = spacing(26, 24);
      Object.assign(made.style.typography, { fontSize: 12, lineHeight: 1.6, align: 'center', color: '#d1d5db' });
      return made;
    }
  }
}

export function createDefaultStudioDocument(): StudioDocument {
  const now = nowIso();
  const hero = createStudioBlock('section');
  hero.name = 'Hero Section';
  hero.children = [createStudioBlock('image'), createStudioBlock('heading'), createStudioBlock('text'), createStudioBlock('button')];
  return {
    id: createStudioId('document'),
    name: 'Untitled Email',
    createdAt: now,
    updatedAt: now,
    settings: { ...DEFAULT_STUDIO_SETTINGS },
    blocks: [hero, createStudioBlock('footer')],
  };
}

// A deep copy of the tree in which every node has a fresh id prefixed with its own type.
export function reidentifyStudioBlock(source: StudioBlock): StudioBlock {
  const copy = deepCopy(source);
  const visit = (node: StudioBlock): void => {
    node.id = createStudioId(typeof node.type === 'string' && node.type ? node.type : 'studio');
    if (Array.isArray(node.children)) node.children.forEach(visit);
    else node.children = [];
  };
  visit(copy);
  return copy;
}

export const studioBlockPalette: readonly StudioPaletteEntry[] = [
  { type: 'heading', label: 'Heading', description: 'Large title text', category: 'content' },
  { type: 'text', label: 'Text', description: 'Paragraph content', category: 'content' },
  { type: 'button', label: 'Button', description: 'Call-to-action', category: 'content' },
  { type: 'image', label: 'Image', description: 'Responsive image', category: 'content' },
  { type: 'divider', label: 'Divider', description: 'Horizontal separator', category: 'content' },
  { type: 'spacer', label: 'Spacer', description: 'Vertical spacing', category: 'content' },
  { type: 'social', label: 'Social', description: 'Social links row', category: 'content' },
  { type: 'footer', label: 'Footer', description: 'Compliance footer', category: 'content' },
  { type: 'section', label: 'Section', description: 'Container for blocks', category: 'layout' },
  { type: 'columns', label: 'Columns', description: 'Two-column layout', category: 'layout' },
];
