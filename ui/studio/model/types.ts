// Records of the e-mail design studio. Documents are plain JSON-compatible values: they are
// copied by a JSON round trip, stored and exported as JSON, so no field holds anything else.

export type StudioBlockType =
  | 'section'
  | 'columns'
  | 'heading'
  | 'text'
  | 'button'
  | 'image'
  | 'divider'
  | 'spacer'
  | 'social'
  | 'footer';

export const STUDIO_BLOCK_TYPES: readonly StudioBlockType[] = [
  'section',
  'columns',
  'heading',
  'text',
  'button',
  'image',
  'divider',
  'spacer',
  'social',
  'footer',
];

export function isStudioBlockType(value: unknown): value is StudioBlockType {
  return typeof value === 'string' && (STUDIO_BLOCK_TYPES as readonly string[]).includes(value);
}

// Only these two kinds hold other blocks.
export function isStudioContainerType(type: string): boolean {
  return type === 'section' || type === 'columns';
}

export interface StudioSpacing {
  top: number;
  right: number;
  bottom: number;
  left: number;
}

export type StudioBorderStyle = 'solid' | 'dashed' | 'dotted';

export interface StudioBorder {
  width: number;
  style: StudioBorderStyle;
  color: string;
  radius: number;
}

export type StudioTextAlign = 'left' | 'center' | 'right';

export interface StudioTypography {
  fontFamily: string;
  fontSize: number;
  fontWeight: number;
  lineHeight: number;
  letterSpacing: number;
  align: StudioTextAlign;
  color: string;
}

export interface StudioBlockStyle {
  backgroundColor: string;
  padding: StudioSpacing;
  margin: StudioSpacing;
  border: StudioBorder;
  typography: StudioTypography;
  width: string;
  maxWidth?: number;
}

// A partial style as the editor merges it: the four records merge field by field.
export interface StudioStylePatch {
  backgroundColor?: string;
  padding?: Partial<StudioSpacing>;
  margin?: Partial<StudioSpacing>;
  border?: Partial<StudioBorder>;
  typography?: Partial<StudioTypography>;
  width?: string;
  maxWidth?: number;
}

export interface StudioSocialLink {
  platform: string;
  label: string;
  url: string;
  enabled: boolean;
}

export interface LinkedComponentRef {
  componentId: string;
  componentVersion: number;
  linkedAt: string;
  detached: boolean;
  detachedAt: string | null;
}

export interface StudioBlock {
  id: string;
  type: StudioBlockType;
  name: string;
  content?: string;
  href?: string;
  src?: string;
  alt?: string;
  socialLinks?: StudioSocialLink[];
  children: StudioBlock[];
  style: StudioBlockStyle;
  locked?: boolean;
  hidden?: boolean;
  linkedComponent?: LinkedComponentRef;
}

// What the editor's block updates accept: any block field, with a style merged rather than
// replaced.
export type StudioBlockPatch = Partial<Omit<StudioBlock, 'style'>> & { style?: StudioStylePatch };

export interface StudioDocumentSettings {
  width: number;
  backgroundColor: string;
  contentBackgroundColor: string;
  preheader: string;
  subject: string;
}

export interface StudioDocument {
  id: string;
  name: string;
  createdAt: string;
  updatedAt: string;
  settings: StudioDocumentSettings;
  blocks: StudioBlock[];
}

export type StudioPaletteCategory = 'content' | 'layout';

export interface StudioPaletteEntry {
  type: StudioBlockType;
  label: string;
  description: string;
  category: StudioPaletteCategory;
}

export interface StudioVariable {
  id: string;
  label: string;
  token: string;
  fallback: string;
  system?: boolean;
}

export type StudioPreviewData = Record<string, string>;
