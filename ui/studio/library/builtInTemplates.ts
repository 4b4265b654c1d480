// The six built-in templates of the gallery. Made once when the interface layer loads.
import { createDefaultStudioDocument } from '../model/blocks';
import { createStudioId, nowIso } from '../model/ids';
import type { StudioBlock, StudioDocument } from '../model/types';
import { button, columns, divider, footer, heading, image, placeholderPhoto, section, text } from './blockBuilders';
import type { StudioTemplate, StudioTemplateCategory } from './types';

export const TEMPLATE_FOOTER_CONTENT =
  'You are receiving this email because you opted in to updates.<br><a href="{{unsubscribe_url}}">Unsubscribe</a> · Privacy Policy';

const templateFooter = () => footer(TEMPLATE_FOOTER_CONTENT);

interface TemplateRecipe {
  name: string;
  category: StudioTemplateCategory;
  description: string;
  tags: string[];
  image?: string;
  subject: string;
  preheader: string;
  blocks: (image: string) => StudioBlock[];
}

const RECIPES: TemplateRecipe[] = [
  {
    name: 'Product Launch',
    category: 'announcement',
    description: 'A polished announcement template for launching a product or feature.',
    tags: ['launch', 'product', 'announcement', 'marketing'],
    image: placeholderPhoto('launch', 1400),
    subject: 'Introducing something built for your next move',
    preheader: 'A focused look at what is new and why it matters.',
    blocks: (src) => [
      section([
        image(src, 'Featured product'),
        heading('Meet the product built for your next big move'),
        text('A focused introduction to your product, the problem it solves, and the outcome your audience can expect.'),
        button('Explore the launch'),
      ]),
      section(
        [
          columns(
            [heading('Faster setup'), text('Go from first login to first result without complicated onboarding.')],
            [heading('Clearer results'), text('Understand what is working and what deserves your attention next.')],
          ),
        ],
        '#f8fafc',
      ),
    ],
  },
  {
    name: 'Weekly Newsletter',
    category: 'newsletter',
    description: 'A clean editorial layout for recurring newsletters and curated updates.',
    tags: ['newsletter', 'editorial', 'weekly', 'content'],
    image: placeholderPhoto('newsletter', 1400),
    subject: 'Your weekly brief is here',
    preheader: 'The most useful stories and updates from this week.',
    blocks: (src) => [
      section([
        heading('The Weekly Brief', { align: 'left', size: 36 }),
        text('A concise selection of ideas, updates, and useful links for {{first_name}}.'),
      ]),
      section([
        image(src, 'Featured story'),
        heading('The story worth your attention this week', { align: 'left', size: 26 }),
        text('Summarize the most important story in two or three short paragraphs and link readers to the full piece.'),
        button('Read the full story'),
        divider(),
        text(
          '<strong>Also worth reading</strong><br><br>• Add a useful secondary story<br>• Add a practical resource<br>• Add an industry update',
        ),
      ]),
    ],
  },
  {
    name: 'Cold Outreach',
    category: 'sales',
    description: 'A short, personal sales email for first-touch outbound campaigns.',
    tags: ['sales', 'outreach', 'cold email', 'b2b'],
    subject: 'Quick idea for {{company}}',
    preheader: 'A short personalized introduction.',
    blocks: () => [
      section([
        heading('A quick idea for {{company}}', { align: 'left', size: 28 }),
        text(
          'Hi {{first_name}},<br><br>I noticed {{company}} is focused on growth. We help teams improve outreach performance without adding more manual work.<br><br>Would it be useful if I sent over a short breakdown tailored to your current process?',
        ),
        button('Yes, send the breakdown', { align: 'left' }),
        text('Best,<br>Your Name<br>Your Company'),
      ]),
    ],
  },
  {
    name: 'Webinar Invitation',
    category: 'event',
    description: 'An event invitation with agenda, date, and registration call-to-action.',
    tags: ['webinar', 'event', 'registration', 'live'],
    image: placeholderPhoto('webinar', 1400),
    subject: 'You are invited: live session this Thursday',
    preheader: 'Reserve your place for our upcoming live session.',
    blocks: (src) => [
      section([
        image(src, 'Online event audience'),
        heading('Live Session: Turn attention into action'),
        text(
          '<strong>Thursday, 4:00 PM</strong><br>Live online session · 45 minutes<br><br>Learn the practical framework our team uses to plan, launch, and improve high-performing campaigns.',
          { align: 'center' },
        ),
        button('Reserve your seat'),
      ]),
      section(
        [
          columns(
            [heading('What you will learn'), text('A repeatable campaign framework, practical examples, and common mistakes to avoid.')],
            [heading('Who should attend'), text('Founders, marketers, sales teams, and anyone responsible for growth.')],
          ),
        ],
        '#f8fafc',
      ),
    ],
  },
  {
    name: 'Order Confirmation',
    category: 'transactional',
    description: 'A transactional confirmation template for purchases and bookings.',
    tags: ['order', 'transactional', 'receipt', 'confirmation'],
    subject: 'Order {{order_number}} confirmed',
    preheader: 'We received your order and are preparing it now.',
    blocks: () => [
      section([
        heading('Your order is confirmed'),
        text('Hi {{first_name}},<br><br>Thanks for your order. We are preparing it now and will send another update when it ships.'),
        columns([heading('Order'), text('#{{order_number}}')], [heading('Total'), text('{{order_total}}')]),
        button('View order', { href: '{{order_url}}' }),
        text('Questions? Reply to this email and our support team will help.', { align: 'center' }),
      ]),
    ],
  },
  {
    name: 'Simple Announcement',
    category: 'announcement',
    description: 'A minimal announcement layout for company, service, or policy updates.',
    tags: ['announcement', 'update', 'simple', 'company'],
    subject: 'An important update',
    preheader: 'Here is what is changing and what you need to know.',
    blocks: () => [
      section([
        heading('An important update from our team'),
        text('Share the update clearly, explain why it matters, and tell recipients what changes for them.'),
        button('Read the update'),
      ]),
    ],
  },
];

function templateDocument(recipe: TemplateRecipe, now: string): StudioDocument {
  const document = createDefaultStudioDocument();
  document.id = createStudioId('template-document');
  document.name = recipe.name;
  document.createdAt = now;
  document.updatedAt = now;
  document.settings.subject = recipe.subject;
  document.settings.preheader = recipe.preheader;
  document.blocks = [...recipe.blocks(recipe.image ?? ''), templateFooter()];
  return document;
}

function buildTemplates(): StudioTemplate[] {
  const now = nowIso();
  return RECIPES.map((recipe) => ({
    id: createStudioId('builtin-template'),
    name: recipe.name,
    description: recipe.description,
    category: recipe.category,
    tags: [...recipe.tags],
    ...(recipe.image ? { thumbnail: recipe.image } : {}),
    createdAt: now,
    updatedAt: now,
    source: 'builtin' as const,
    document: templateDocument(recipe, now),
  }));
}

export const builtInStudioTemplates: readonly StudioTemplate[] = buildTemplates();
