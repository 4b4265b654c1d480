// The block builder's records: the brand kit, the blocks of a layout, saved blocks and uploaded
// images, with the palette's labels and the starting values of the kit.

export type BuilderBlockType =
  | 'heading'
  | 'paragraph'
  | 'button'
  | 'image'
  | 'divider'
  | 'spacer'
  | 'html'
  | 'header'
  | 'hero'
  | 'cta'
  | 'card'
  | 'two-column'
  | 'three-column'
  | 'footer';

export type BlockAlignment = 'left' | 'center' | 'right';

export interface BrandKit {
  name: string;
  logoUrl: string;
  primaryColor: string;
  accentColor: string;
  textColor: string;
  backgroundColor: string;
  fontFamily: string;
}

export interface BuilderBlock {
  id: string;
  type: BuilderBlockType;
  content: string;
  secondaryContent?: string;
  tertiaryContent?: string;
  url?: string;
  alt?: string;
  alignment: BlockAlignment;
  backgroundColor: string;
  textColor: string;
  accentColor: string;
  padding: number;
  borderRadius: number;
  fontSize: number;
  locked: boolean;
  hideDesktop: boolean;
  hideMobile: boolean;
  bold: boolean;
  italic: boolean;
  underline: boolean;
}

export interface SavedBuilderBlock {
  id: string;
  name: string;
  block: BuilderBlock;
}

export interface BuilderAsset {
  id: string;
  name: string;
  dataUrl: string;
}

export const BRAND_KIT_STORAGE_KEY = 'velmora-email-brand-kit-v1';
export const SAVED_BLOCKS_STORAGE_KEY = 'velmora-email-saved-blocks-v1';
export const ASSETS_STORAGE_KEY = 'velmora-email-assets-v1';

export const defaultBrandKit: Readonly<BrandKit> = Object.freeze({
  name: 'Velmora',
  logoUrl: '',
  primaryColor: '#58181a',
  accentColor: '#d4a017',
  textColor: '#26201f',
  backgroundColor: '#ffffff',
  fontFamily: 'Arial, sans-serif',
});

export const brandFontChoices: readonly string[] = [
  'Arial, sans-serif',
  'Helvetica, Arial, sans-serif',
  'Georgia, serif',
  'Verdana, sans-serif',
];

export interface PaletteEntry {
  type: BuilderBlockType;
  label: string;
  description: string;
}

export const contentBlockPalette: readonly PaletteEntry[] = [
  { type: 'heading', label: 'Heading', description: 'Email-safe headline' },
  { type: 'paragraph', label: 'Paragraph', description: 'Body copy and merge tags' },
  { type: 'button', label: 'Button', description: 'Primary call to action' },
  { type: 'image', label: 'Image', description: 'Responsive hosted or uploaded image' },
  { type: 'divider', label: 'Divider', description: 'Visual content separator' },
  { type: 'spacer', label: 'Spacer', description: 'Controlled vertical spacing' },
  { type: 'html', label: 'Custom HTML', description: 'Advanced email-safe markup' },
];

export const sectionPalette: readonly PaletteEntry[] = [
  { type: 'header', label: 'Header', description: 'Logo and brand introduction' },
  { type: 'hero', label: 'Hero', description: 'Headline, message and CTA' },
  { type: 'cta', label: 'CTA banner', description: 'High-contrast conversion section' },
  { type: 'card', label: 'Content card', description: 'Framed content section' },
  { type: 'two-column', label: 'Two columns', description: 'Side-by-side responsive content' },
  { type: 'three-column', label: 'Three columns', description: 'Three responsive feature cells' },
  { type: 'footer', label: 'Footer', description: 'Identity and unsubscribe area' },
];

const paletteByType = new Map<string, PaletteEntry>([...contentBlockPalette, ...sectionPalette].map((entry) => [entry.type, entry]));

export function isBuilderBlockType(value: unknown): value is BuilderBlockType {
  return typeof value === 'string' && paletteByType.has(value);
}

export function blockLabel(type: string): string {
  return paletteByType.get(type)?.label ?? 'Block';
}

export type PreviewDevice = 'desktop' | 'tablet' | 'mobile';
export type PreviewClient = 'standard' | 'gmail' | 'outlook' | 'yahoo' | 'apple';

export const previewDevices: ReadonlyArray<{ id: PreviewDevice; label: string }> = [
  { id: 'desktop', label: 'Desktop' },
  { id: 'tablet', label: 'Tablet' },
  { id: 'mobile', label: 'Mobile' },
];

export const previewClients: ReadonlyArray<{ id: PreviewClient; label: string }> = [
  { id: 'standard', label: 'Standard' },
  { id: 'gmail', label: 'Gmail' },
  { id: 'outlook', label: 'Outlook' },
  { id: 'yahoo', label: 'Yahoo' },
  { id: 'apple', label: 'Apple Mail' },
];

// The editor's fields the builder's preview, inspection and exports read.
export interface BuilderMessageFields {
  subject: string;
  previewText: string;
  plainTextContent: string;
  includeComplianceFooter: boolean;
  businessName: string;
  postalAddress: string;
  unsubscribeText: string;
}
