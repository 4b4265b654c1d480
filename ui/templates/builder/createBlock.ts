// New blocks, their ids and the four starter layouts.

import { containsBrandName } from '../../templateDomain/brandRules';
import type { BrandKit, BuilderBlock, BuilderBlockType } from './builderTypes';

export const PLACEHOLDER_LINK_URL = 'https://example.com';
export const PLACEHOLDER_IMAGE_URL = 'https://placehold.co/640x320/png';

function randomSuffix(): string {
  return Math.random().toString(36).slice(2, 8);
}

// "<kind>-<milliseconds>-<up to 6 base-36 characters>".
export function builderRecordId(kind: 'email-block' | 'saved' | 'asset', now: number = Date.now()): string {
  return `${kind}-${now}-${randomSuffix()}`;
}

// The name a new header or footer shows: the kit's, unless it is blank or the product's own name
// (the default kit's), which never stands in a customer's e-mail.
function brandNameFor(type: 'header' | 'footer', kit: BrandKit): string {
  const name = kit.name.trim();
  if (name !== '' && !containsBrandName(name)) return name;
  return type === 'header' ? 'Your company' : 'Business name';
}

export function createBuilderBlock(type: BuilderBlockType, kit: BrandKit): BuilderBlock {
  const block: BuilderBlock = {
    id: builderRecordId('email-block'),
    type,
    content: '',
    alignment: 'left',
    backgroundColor: kit.backgroundColor,
    textColor: kit.textColor,
    accentColor: kit.primaryColor,
    padding: 0,
    borderRadius: 0,
    fontSize: 16,
    locked: false,
    hideDesktop: false,
    hideMobile: false,
    bold: false,
    italic: false,
    underline: false,
  };
  switch (type) {
    case 'heading':
      return { ...block, content: 'Your headline', fontSize: 28 };
    case 'paragraph':
      return { ...block, content: 'Write your message here. You can use merge tags such as {{firstName}} and {{company}}.' };
    case 'button':
      return {
        ...block,
        content: 'Learn more',
        url: PLACEHOLDER_LINK_URL,
        backgroundColor: kit.primaryColor,
        textColor: '#ffffff',
        padding: 12,
        borderRadius: 8,
      };
    case 'image':
      return { ...block, url: PLACEHOLDER_IMAGE_URL, alt: 'Email image', borderRadius: 10 };
    case 'divider':
      return { ...block, textColor: '#e7dfd8' };
    case 'spacer':
      return { ...block, content: '24' };
    case 'html':
      return { ...block, content: '<p>Custom HTML block</p>' };
    case 'header':
      return {
        ...block,
        content: brandNameFor(type, kit),
        secondaryContent: 'A short brand promise or email category',
        url: kit.logoUrl,
        alignment: 'center',
        padding: 24,
      };
    case 'hero':
      return {
        ...block,
        content: 'A better way to grow {{company}}',
        secondaryContent: 'Use this section to explain the main value of your message in one clear, convincing paragraph.',
        tertiaryContent: 'Get started',
        url: PLACEHOLDER_LINK_URL,
        alignment: 'center',
        backgroundColor: kit.primaryColor,
        textColor: '#ffffff',
        accentColor: kit.accentColor,
        padding: 38,
        borderRadius: 12,
        fontSize: 32,
      };
    case 'cta':
      return {
        ...block,
        content: 'Ready to take the next step?',
        secondaryContent: 'Book a quick conversation and see how we can help.',
        tertiaryContent: 'Book a call',
        url: PLACEHOLDER_LINK_URL,
        alignment: 'center',
        backgroundColor: kit.primaryColor,
        textColor: '#ffffff',
        accentColor: kit.accentColor,
        padding: 30,
        borderRadius: 12,
        fontSize: 24,
      };
    case 'card':
      return {
        ...block,
        content: 'Featured update',
        secondaryContent: 'Add a focused explanation, offer or customer story inside this reusable card.',
        padding: 24,
        borderRadius: 12,
        fontSize: 22,
      };
    case 'two-column':
      return { ...block, content: 'First column', secondaryContent: 'Second column', padding: 18, borderRadius: 10 };
    case 'three-column':
      return { ...block, content: 'Feature one', secondaryContent: 'Feature two', tertiaryContent: 'Feature three', padding: 14, borderRadius: 10 };
    case 'footer':
      return {
        ...block,
        content: brandNameFor(type, kit),
        secondaryContent: 'Physical postal address',
        tertiaryContent: 'Unsubscribe from future emails',
        alignment: 'center',
        backgroundColor: '#f6f2ed',
        textColor: '#625957',
        padding: 24,
        fontSize: 12,
      };
  }
}

// The kit's name changed: headers and footers that still show the name the old kit gave them
// show the new kit's; a name the user wrote stays. The same layout when nothing follows.
export function followBrandName(layout: readonly BuilderBlock[], previous: BrandKit, next: BrandKit): readonly BuilderBlock[] {
  let changed = false;
  const followed = layout.map((block) => {
    if (block.type !== 'header' && block.type !== 'footer') return block;
    const before = brandNameFor(block.type, previous);
    const after = brandNameFor(block.type, next);
    if (before === after || block.content !== before) return block;
    changed = true;
    return { ...block, content: after };
  });
  return changed ? followed : layout;
}

// A copy of a block under a new id.
export function copyBlock(block: BuilderBlock): BuilderBlock {
  return { ...block, id: builderRecordId('email-block') };
}

export interface BuilderStarter {
  id: string;
  name: string;
  description: string;
  blocks: (kit: BrandKit) => BuilderBlock[];
}

function withContent(type: BuilderBlockType, kit: BrandKit, fields: Partial<BuilderBlock>): BuilderBlock {
  return { ...createBuilderBlock(type, kit), ...fields };
}

export const builderStarters: readonly BuilderStarter[] = [
  {
    id: 'cold-outreach',
    name: 'Cold outreach',
    description: 'Personal introduction with a focused CTA.',
    blocks: (kit) => [
      withContent('heading', kit, { content: 'A better way to support {{company}}' }),
      withContent('paragraph', kit, {
        content:
          'Hi {{firstName}},\n\nI noticed your team is growing and wanted to share a simpler way to manage outreach without losing the personal touch.',
      }),
      withContent('button', kit, { content: 'Book a quick call' }),
      createBuilderBlock('footer', kit),
    ],
  },
  {
    id: 'product-launch',
    name: 'Product launch',
    description: 'Hero-led announcement for a new product or feature.',
    blocks: (kit) => (['header', 'hero', 'card', 'cta', 'footer'] as const).map((type) => createBuilderBlock(type, kit)),
  },
  {
    id: 'newsletter',
    name: 'Newsletter',
    description: 'Branded update with multiple content sections.',
    blocks: (kit) => (['header', 'hero', 'two-column', 'divider', 'three-column', 'footer'] as const).map((type) => createBuilderBlock(type, kit)),
  },
  {
    id: 'appointment',
    name: 'Appointment',
    description: 'Concise booking email for services and consultations.',
    blocks: (kit) => [
      createBuilderBlock('header', kit),
      withContent('hero', kit, {
        content: 'Let’s schedule a convenient time',
        secondaryContent: 'Choose a time that works for you. We will keep the conversation focused and useful.',
        tertiaryContent: 'Choose a time',
      }),
      createBuilderBlock('paragraph', kit),
      createBuilderBlock('footer', kit),
    ],
  },
];

