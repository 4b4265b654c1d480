import { describe, expect, it } from 'vitest';
import { createDefaultStudioDocument, createStudioBlock } from '../model/blocks';
import type { StudioBlock, StudioDocument } from '../model/types';
import { computeInboxScore } from './inbox';
import { lintStudioDocument, studioLintScore, type StudioLintIssue } from './lint';
import { detectPostalAddress, isValidStudioLink, studioContrastRatio } from './signals';
import { analyzeStudioSpamRisk } from './spam';

function doc(blocks: StudioBlock[], settings: Partial<StudioDocument['settings']> = {}): StudioDocument {
  const base = createDefaultStudioDocument();
  return { ...base, blocks, settings: { ...base.settings, ...settings } };
}

function block(type: StudioBlock['type'], fields: Partial<StudioBlock> = {}): StudioBlock {
  return { ...createStudioBlock(type), ...fields };
}

const ids = (issues: { id: string }[]) => issues.map((entry) => entry.id);

describe('signals', () => {
  it.each([
    ['https://example.com/x', true],
    ['{{cta_url}}', true],
    ['mailto:hi@example.com', true],
    ['tel:+15550100', true],
    ['ftp://example.com', false],
    ['example', false],
    ['#', false],
    ['  ', false],
  ])('link %j is valid: %s', (link, valid) => {
    expect(isValidStudioLink(link)).toBe(valid);
  });

  it.each([
    ['#ffffff', '#000000', 21],
    ['#111827', '#111827', 1],
    ['#fff', '#000000', null],
    ['red', '#000000', null],
  ])('contrast of %s and %s is %s', (a, b, ratio) => {
    const value = studioContrastRatio(a, b);
    if (ratio === null) expect(value).toBeNull();
    else expect(value).toBeCloseTo(ratio, 5);
  });

  it.each([
    ['PO Box 123, Springfield', true],
    ['Flat 4B, Rose Court', true],
    ['221 Baker Street London', true],
    ['Main Road 560001', true],
    ['{{city}} 94107', true],
    ['Acme, Main street, Springfield', true],
    ['Call us on 555 today', false],
    ['You received this email because you subscribed', false],
    ['', false],
  ])('%j holds a postal address: %s', (text, found) => {
    expect(detectPostalAddress(text)).toBe(found);
  });
});

describe('pre-send check', () => {
  it('finds nothing to fix in a new document: its footer carries the unsubscribe link', () => {
    const issues = lintStudioDocument(createDefaultStudioDocument());
    expect(ids(issues)).toEqual(['images-described', 'buttons-linked']);
    expect(issues[1].title).toBe('1 linked call-to-action');
    expect(studioLintScore(issues)).toBe(100);
  });

  it.each([
    ['<a href="{{unsubscribe_url}}">Unsubscribe</a>', false],
    ['<a href="{{unsubscribeUrl}}">Unsubscribe</a>', false],
    ['Leave at {{ unsubscribe_url }}', false],
    ['Unsubscribe | Privacy Policy', true],
    ['<a href="{{unsubscribe}}">Unsubscribe</a>', true],
  ])('a footer %j misses the unsubscribe variable: %s', (content, missing) => {
    const issues = lintStudioDocument(doc([block('heading'), block('footer', { content })]));
    expect(ids(issues).includes('unsubscribe-missing')).toBe(missing);
  });

  it.each([
    [{ subject: 'x'.repeat(61) }, 'subject-long', true],
    [{ subject: 'x'.repeat(60) }, 'subject-long', false],
    [{ subject: '   ' }, 'subject-missing', true],
    [{ preheader: 'x'.repeat(141) }, 'preheader-long', true],
    [{ preheader: '' }, 'preheader-missing', true],
    [{ width: 479 }, 'document-width', true],
    [{ width: 480 }, 'document-width', false],
    [{ width: 700 }, 'document-width', false],
    [{ width: 701 }, 'document-width', true],
    [{ contentBackgroundColor: '#000000' }, 'document-contrast', true],
    [{ contentBackgroundColor: '#fff' }, 'document-contrast', false],
  ])('settings %o report %s: %s', (settings, id, present) => {
    expect(ids(lintStudioDocument(doc([block('text')], settings))).includes(id)).toBe(present);
  });

  it('reports block findings in document order with their block ids', () => {
    const deep = block('section', { id: 's1', children: [block('section', { id: 's2', children: [block('section', { id: 's3', children: [block('section', { id: 's4', children: [block('heading', { id: 'h', content: '<b> </b>' })] })] })] })] });
    const social = block('social', { id: 'so' });
    social.socialLinks = [
      { platform: 'x', label: 'X / Twitter', url: 'x.com', enabled: true },
      { platform: 'github', label: 'GitHub', url: 'https://github.com/a', enabled: true },
    ];
    const issues = lintStudioDocument(
      doc([
        deep,
        block('image', { id: 'i', src: ' ', alt: '', href: 'nowhere' }),
        block('button', { id: 'b', content: '', href: '#' }),
        block('text', { id: 't', content: '<p></p>', hidden: true }),
        social,
        block('social', { id: 'so2', socialLinks: [] }),
        block('footer', { content: 'Bye <a href="{{unsubscribe_url}}">Unsubscribe</a>' }),
      ]),
    );
    expect(issues.map((entry: StudioLintIssue) => [entry.id, entry.severity, entry.blockId ?? ''])).toEqual([
      ['heading-empty-h', 'warning', 'h'],
      ['heading-deep-h', 'info', 'h'],
      ['image-src-i', 'error', 'i'],
      ['image-alt-i', 'warning', 'i'],
      ['image-link-i', 'warning', 'i'],
      ['button-label-b', 'error', 'b'],
      ['button-link-b', 'error', 'b'],
      ['text-empty-t', 'warning', 't'],
      ['social-url-so-x', 'warning', 'so'],
      ['social-empty-so2', 'warning', 'so2'],
      ['hidden-blocks', 'info', ''],
      ['social-configured', 'info', ''],
    ]);
    expect(issues.find((entry) => entry.id === 'social-url-so-x')?.title).toBe('X / Twitter URL is missing or invalid');
    expect(issues.find((entry) => entry.id === 'hidden-blocks')?.title).toBe('1 hidden block');
  });

  it('gives an empty document the empty and unsubscribe errors only', () => {
    expect(ids(lintStudioDocument(doc([])))).toEqual(['document-empty', 'unsubscribe-missing']);
  });

  it.each([
    [2, 3, 43],
    [6, 0, 0],
    [0, 0, 100],
    [0, 1, 93],
  ])('%d errors and %d warnings score %d', (errors, warnings, score) => {
    const make = (severity: StudioLintIssue['severity'], count: number) =>
      Array.from({ length: count }, (_, index) => ({ id: `${severity}${index}`, severity, category: 'content' as const, title: '', message: '' }));
    expect(studioLintScore([...make('error', errors), ...make('warning', warnings), ...make('info', 4)])).toBe(score);
  });
});

describe('spam checker', () => {
  const footer = block('footer', { content: 'Acme Inc, 221 Baker Street, London. <a href="{{unsubscribe_url}}">Unsubscribe</a>' });
  const body = block('text', { content: 'A calm and specific note about our product update with enough words to read comfortably in any inbox today.' });

  it.each([
    ['Three questions???', ['spam-subject-punctuation'], 7],
    ['FREE GIFT INSIDE', ['spam-subject-caps', 'spam-phrase-high-free-gift'], 20],
    ['A normal update for you', [], 0],
  ])('subject %j costs %o', (subject, found, cost) => {
    const report = analyzeStudioSpamRisk(doc([body, footer], { subject, preheader: 'Plain words' }));
    expect(ids(report.issues)).toEqual(found);
    expect(report.score).toBe(100 - cost);
  });

  it('counts a link once whether it sits in content, href or repeats', () => {
    const report = analyzeStudioSpamRisk(
      doc([
        block('text', { content: 'See <a href="http://site.test/a">http://site.test/a</a> and https://bit.ly/xyz now' }),
        block('button', { href: 'http://site.test/a' }),
        body,
        footer,
      ]),
    );
    expect(report.metrics.links).toBe(2);
    expect(ids(report.issues)).toEqual(['spam-shortener-bit.ly', 'spam-insecure-http://site.test/a']);
  });

  it('finds the unsubscribe signal in the default footer but no address', () => {
    const report = analyzeStudioSpamRisk(createDefaultStudioDocument());
    expect(ids(report.issues)).not.toContain('spam-unsubscribe');
    expect(ids(report.issues)).toContain('spam-address');
  });

  it('orders findings by deduction and reports image-heavy, missing alt and size', () => {
    const big = block('image', { alt: '', src: `data:image/png;base64,${'A'.repeat(110000)}` });
    const report = analyzeStudioSpamRisk(doc([big, block('image', { alt: '' })], { subject: '', preheader: '' }));
    expect(report.issues.map((entry) => [entry.id, entry.deduction])).toEqual([
      ['spam-unsubscribe', 18],
      ['spam-subject-missing', 16],
      ['spam-image-heavy', 12],
      ['spam-address', 7],
      ['spam-size', 7],
      ['spam-missing-alt', 2],
    ]);
    expect(report.issues.find((entry) => entry.id === 'spam-image-heavy')?.message).toBe('Only 0 words were found alongside 2 images.');
    expect(report.score).toBe(38);
    expect(report.risk).toBe('high');
  });
});

describe('inbox score', () => {
  it('takes 12 html points from an empty document and orders recommendations by severity', () => {
    const report = computeInboxScore(doc([], { subject: '', preheader: '' }));
    const html = report.categories.find((category) => category.id === 'html')!;
    expect(html).toMatchObject({ label: 'HTML quality', score: 8, maxScore: 20, percentage: 40, status: 'critical', summary: 'Structural or rendering risks need attention.' });
    expect(report.categories.map((category) => category.id)).toEqual(['content', 'html', 'compliance', 'links', 'images', 'accessibility']);
    const severities = report.recommendations.map((entry) => entry.severity);
    expect([...severities].sort((a, b) => ['high', 'medium', 'low'].indexOf(a) - ['high', 'medium', 'low'].indexOf(b))).toEqual(severities);
    expect(report.recommendations.find((entry) => entry.id === 'inbox-spam-subject-missing')?.category).toBe('content');
    expect(report.metrics.findings).toBe(report.recommendations.length);
  });

  it('scores a complete, well-formed e-mail as ready', () => {
    const words = 'Our team shipped a clearer dashboard this month with faster reports, simpler exports and better search across every project you manage. ';
    const report = computeInboxScore(
      doc(
        [
          block('heading', { content: 'What is new this month' }),
          block('text', { content: words.repeat(2) }),
          block('button', { content: 'See the update', href: 'https://example.com/update' }),
          block('footer', { content: 'Sent by the Acme team, 221 Baker Street, London. <a href="{{unsubscribe_url}}">Unsubscribe</a>' }),
        ],
        { subject: 'A clearer dashboard for your team', preheader: 'Faster reports and simpler exports' },
      ),
    );
    expect(report.recommendations).toEqual([]);
    expect(report.score).toBe(100);
    expect(report).toMatchObject({ status: 'ready', riskLabel: 'Strong' });
  });

  it('reports incomplete buttons and missing identity', () => {
    const report = computeInboxScore(doc([block('button', { content: '', href: '' }), block('button', { href: ' ' })]));
    expect(report.recommendations.find((entry) => entry.id === 'inbox-empty-buttons')?.title).toBe('2 incomplete buttons');
    expect(report.recommendations.some((entry) => entry.id === 'inbox-sender-identity')).toBe(true);
  });
});
