// The seven built-in sections of the section library. Made once when the interface layer loads.
import { createStudioId, nowIso } from '../model/ids';
import type { StudioBlock } from '../model/types';
import { button, columns, footer, heading, image, placeholderPhoto, section, text } from './blockBuilders';
import type { StudioSection, StudioSectionCategory } from './types';

interface SectionRecipe {
  name: string;
  category: StudioSectionCategory;
  description: string;
  background?: string;
  children: () => StudioBlock[];
}

const RECIPES: SectionRecipe[] = [
  {
    name: 'Centered Hero',
    category: 'hero',
    description: 'Headline, supporting copy, and a centered CTA.',
    children: () => [
      heading('A clear headline that earns attention'),
      text('Explain the value in one focused paragraph and guide the reader toward one meaningful action.'),
      button('Take the next step'),
    ],
  },
  {
    name: 'Image Hero',
    category: 'hero',
    description: 'Full-width image followed by headline, copy, and CTA.',
    children: () => [
      image(placeholderPhoto('hero', 1400), 'Hero visual'),
      heading('Turn your announcement into a story'),
      text('Use a strong visual, a concise message, and one clear action.'),
      button('Explore now'),
    ],
  },
  {
    name: 'Two Feature Columns',
    category: 'features',
    description: 'A balanced two-column feature or benefit section.',
    children: () => [
      columns(
        [heading('First benefit'), text('Explain the first outcome in a short, useful paragraph.')],
        [heading('Second benefit'), text('Explain the second outcome with equal clarity.')],
      ),
    ],
  },
  {
    name: 'Editorial Article',
    category: 'content',
    description: 'Left-aligned article heading, summary, and reading link.',
    children: () => [
      heading('A useful story for your audience', { align: 'left' }),
      text('Open with the key idea. Add context, practical detail, and a clear takeaway. Keep the section readable on mobile.'),
      button('Read the full article', { align: 'left' }),
    ],
  },
  {
    name: 'Product Spotlight',
    category: 'commerce',
    description: 'Image and sales copy arranged in two columns.',
    children: () => [
      columns(
        [image(placeholderPhoto('product', 1400), 'Product image')],
        [heading('Product spotlight'), text('Describe the offer, key outcome, and reason to act now.'), button('Shop now')],
      ),
    ],
  },
  {
    name: 'Customer Quote',
    category: 'social',
    description: 'A simple testimonial or editorial pull quote.',
    children: () => [
      heading('“Add a concise customer quote that supports the promise above.”', { size: 24, weight: 400 }),
      text('Customer Name · Company', { align: 'center' }),
    ],
  },
  {
    name: 'Compact Footer',
    category: 'footer',
    description: 'Compliance-ready compact footer with unsubscribe variable.',
    background: '#111827',
    children: () => [footer('© {{company}} · <a href="{{unsubscribe_url}}">Unsubscribe</a> · Privacy')],
  },
];

function buildSections(): StudioSection[] {
  const now = nowIso();
  return RECIPES.map((recipe) => {
    const block = section(recipe.children(), recipe.background);
    block.name = recipe.name;
    return {
      id: createStudioId('builtin-section'),
      name: recipe.name,
      description: recipe.description,
      category: recipe.category,
      source: 'builtin' as const,
      createdAt: now,
      updatedAt: now,
      block,
    };
  });
}

export const builtInStudioSections: readonly StudioSection[] = buildSections();
