// The six brand themes of the Design System dialog, the theme application and the global colour
// replacement. All three work on copies of the document.
import { deepCopy, nowIso } from '../model/ids';
import { walkStudioBlocks } from '../model/tree';
import type { StudioDocument } from '../model/types';

export interface BrandTheme {
  id: string;
  name: string;
  description: string;
  source: 'builtin';
  colors: {
    primary: string;
    accent: string;
    pageBackground: string;
    contentBackground: string;
    heading: string;
    body: string;
    muted: string;
    footerBackground: string;
    footerText: string;
  };
  typography: { headingFont: string; bodyFont: string; headingWeight: number; bodyWeight: number; scale: number };
  shape: { radius: number; buttonRadius: number; imageRadius: number };
  spacing: { sectionX: number; sectionY: number; contentY: number };
}

const FONTS = {
  modern: 'Arial, Helvetica, sans-serif',
  editorial: "Georgia, 'Times New Roman', serif",
  human: "'Trebuchet MS', Arial, sans-serif",
} as const;

type Row = [
  id: string,
  name: string,
  description: string,
  colors: [string, string, string, string, string, string, string, string, string],
  fonts: [keyof typeof FONTS, keyof typeof FONTS],
  weights: [number, number, number],
  shape: [number, number, number],
  spacing: [number, number, number],
];

const ROWS: Row[] = [
  ['velmora-signature', 'Velmora Signature', 'Maroon, gold, and ivory with a premium business feel.', ['#7f1d1d', '#c79a3b', '#f4efe6', '#fffdf8', '#2a1717', '#4b3a38', '#7c6b68', '#241313', '#f4e9dc'], ['editorial', 'modern'], [700, 400, 1], [10, 8, 10], [30, 30, 12]],
  ['midnight-tech', 'Midnight Tech', 'Dark navy, electric blue, and sharp modern typography.', ['#2563eb', '#60a5fa', '#070b14', '#111827', '#f8fafc', '#d1d5db', '#94a3b8', '#030712', '#cbd5e1'], ['modern', 'modern'], [800, 400, 1], [12, 8, 12], [30, 32, 12]],
  ['minimal-white', 'Minimal White', 'A restrained monochrome layout for clean campaigns.', ['#111827', '#4b5563', '#f3f4f6', '#ffffff', '#111827', '#374151', '#6b7280', '#111827', '#d1d5db'], ['modern', 'modern'], [700, 400, 1], [4, 4, 4], [28, 28, 10]],
  ['warm-editorial', 'Warm Editorial', 'Soft cream, terracotta, and serif typography for newsletters.', ['#a3432c', '#d97757', '#efe8dd', '#fffaf2', '#3f2a22', '#5f4b42', '#8a746a', '#3f2a22', '#f5e9da'], ['editorial', 'editorial'], [700, 400, 1.04], [6, 999, 6], [34, 34, 14]],
  ['fresh-growth', 'Fresh Growth', 'Calm green tones for wellness, sustainability, and education.', ['#166534', '#65a30d', '#ecf4ea', '#ffffff', '#17351f', '#36513e', '#64756a', '#17351f', '#dcebdc'], ['human', 'modern'], [700, 400, 1], [14, 999, 14], [30, 32, 12]],
  ['bold-commerce', 'Bold Commerce', 'High-contrast black, white, and amber for promotions.', ['#111111', '#f59e0b', '#e5e7eb', '#ffffff', '#111111', '#303030', '#6b7280', '#111111', '#f9fafb'], ['modern', 'modern'], [900, 400, 1.08], [0, 0, 0], [26, 28, 10]],
];

export const brandThemes: readonly BrandTheme[] = ROWS.map(([id, name, description, c, fonts, weights, shape, spacing]) => ({
  id,
  name,
  description,
  source: 'builtin',
  colors: {
    primary: c[0],
    accent: c[1],
    pageBackground: c[2],
    contentBackground: c[3],
    heading: c[4],
    body: c[5],
    muted: c[6],
    footerBackground: c[7],
    footerText: c[8],
  },
  typography: { headingFont: FONTS[fonts[0]], bodyFont: FONTS[fonts[1]], headingWeight: weights[0], bodyWeight: weights[1], scale: weights[2] },
  shape: { radius: shape[0], buttonRadius: shape[1], imageRadius: shape[2] },
  spacing: { sectionX: spacing[0], sectionY: spacing[1], contentY: spacing[2] },
}));

function clamp(value: number, min: number, max: number): number {
  return Math.max(min, Math.min(value, max));
}

const REPLACEABLE_SECTION_BACKGROUNDS = new Set(['transparent', '#ffffff', '#f9fafb']);

export function applyBrandTheme(document: StudioDocument, theme: BrandTheme): StudioDocument {
  const copy = deepCopy(document);
  const { colors, typography: type, shape, spacing } = theme;
  copy.settings.backgroundColor = colors.pageBackground;
  copy.settings.contentBackgroundColor = colors.contentBackground;
  walkStudioBlocks(copy.blocks, (block) => {
    const style = block.style;
    switch (block.type) {
      case 'section':
        if (REPLACEABLE_SECTION_BACKGROUNDS.has(style.backgroundColor)) style.backgroundColor = colors.contentBackground;
        style.padding = { top: spacing.sectionY, right: spacing.sectionX, bottom: spacing.sectionY, left: spacing.sectionX };
        break;
      case 'heading':
        style.typography.fontFamily = type.headingFont;
        style.typography.fontWeight = type.headingWeight;
        style.typography.fontSize = clamp(Math.round(style.typography.fontSize * type.scale), 18, 72);
        style.typography.color = colors.heading;
        break;
      case 'text':
      case 'social':
        style.typography.fontFamily = type.bodyFont;
        style.typography.fontWeight = type.bodyWeight;
        style.typography.fontSize = clamp(Math.round(style.typography.fontSize * type.scale), 11, 28);
        style.typography.color = block.type === 'social' ? colors.primary : colors.body;
        style.padding.top = spacing.contentY;
        style.padding.bottom = spacing.contentY;
        break;
      case 'button':
        style.typography.fontFamily = type.bodyFont;
        style.typography.fontWeight = 700;
        style.typography.color = '#ffffff';
        style.border.radius = shape.buttonRadius;
        style.border.color = colors.primary;
        style.backgroundColor = 'transparent';
        break;
      case 'image':
        style.border.radius = shape.imageRadius;
        break;
      case 'divider':
        style.border.color = colors.muted;
        break;
      case 'footer':
        style.backgroundColor = colors.footerBackground;
        style.typography.fontFamily = type.bodyFont;
        style.typography.color = colors.footerText;
        style.border.radius = 0;
        break;
      case 'columns':
        style.border.radius = shape.radius;
        break;
      default:
        break;
    }
  });
  copy.updatedAt = nowIso();
  return copy;
}

// Every exact occurrence of a colour, without regard to letter case: page and content backgrounds,
// and each block's background, border and text colour.
export function replaceDocumentColor(document: StudioDocument, color: string, replacement: string): StudioDocument {
  const copy = deepCopy(document);
  const wanted = color.toLowerCase();
  const swap = (value: string): string => (typeof value === 'string' && value.toLowerCase() === wanted ? replacement : value);
  copy.settings.backgroundColor = swap(copy.settings.backgroundColor);
  copy.settings.contentBackgroundColor = swap(copy.settings.contentBackgroundColor);
  walkStudioBlocks(copy.blocks, (block) => {
    block.style.backgroundColor = swap(block.style.backgroundColor);
    block.style.border.color = swap(block.style.border.color);
    block.style.typography.color = swap(block.style.typography.color);
  });
  copy.updatedAt = nowIso();
  return copy;
}

// The two backgrounds as stored, then every block colour in lower case; no empty values, no
// "transparent", each once in first-seen order.
export function listDocumentColors(document: StudioDocument): string[] {
  const seen: string[] = [];
  const add = (value: unknown) => {
    if (typeof value !== 'string' || value === '' || value.toLowerCase() === 'transparent') return;
    if (!seen.includes(value)) seen.push(value);
  };
  add(document.settings.backgroundColor);
  add(document.settings.contentBackgroundColor);
  walkStudioBlocks(document.blocks, (block) => {
    add(block.style.backgroundColor?.toLowerCase());
    add(block.style.border?.color?.toLowerCase());
    add(block.style.typography?.color?.toLowerCase());
  });
  return seen;
}
