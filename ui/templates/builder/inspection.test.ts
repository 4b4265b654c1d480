import { describe, expect, it } from 'vitest';
import type { BuilderMessageFields } from './builderTypes';
import { defaultBrandKit } from './builderTypes';
import { builderStarters } from './createBlock';
import { countMalformedTags, inspectBuilderHtml, inspectionScore, isInvalidLink, kilobytes, scoreBand } from './inspection';
import { renderBuilderHtml } from './renderBuilderHtml';

const complete: BuilderMessageFields = {
  subject: 'Quarterly update for {{company}}',
  previewText: 'What changed this quarter',
  plainTextContent: 'Hello {{firstName}}, here is the update. {{unsubscribeUrl}}',
  includeComplianceFooter: true,
  businessName: 'Acme',
  postalAddress: '1 Main St',
  unsubscribeText: 'Unsubscribe',
};

const blank: BuilderMessageFields = {
  subject: '',
  previewText: '',
  plainTextContent: '',
  includeComplianceFooter: false,
  businessName: '',
  postalAddress: '',
  unsubscribeText: '',
};

describe('inspectBuilderHtml', () => {
  it('finds nothing to warn about in a complete starter layout', () => {
    const blocks = builderStarters[0].blocks({ ...defaultBrandKit, name: 'Acme' });
    const result = inspectBuilderHtml(renderBuilderHtml(blocks, defaultBrandKit), complete);
    expect(result.warnings).toEqual([]);
    expect(result.malformedTags).toBe(0);
    expect(result.score).toBe(100);
    expect(result.mergeTags).toEqual(['{{company}}', '{{firstName}}', '{{unsubscribeUrl}}']);
    expect(result.links.map((link) => link.href)).toEqual(['https://example.com', '{{unsubscribeUrl}}']);
    expect(result.bodyText).not.toContain('@media');
  });

  it('gives 58 for seven warnings without per-item deductions', () => {
    const result = inspectBuilderHtml('<img src="https://cdn.example.com/a.png" alt="Photo"><p>A free offer</p>', blank);
    expect(result.warnings).toEqual([
      'Add an email subject.',
      'Add preview text for stronger inbox presentation.',
      'Plain-text fallback is missing.',
      'Unsubscribe link is missing.',
      'Physical postal address is missing.',
      'Promotional wording detected: free.',
      'Image-to-text balance may be too high.',
    ]);
    expect(result.score).toBe(58);
  });

  it('caps the warning deduction at 45 points', () => {
    const result = inspectBuilderHtml('<img src="https://cdn.example.com/a.png" alt="Photo"><p style="position: fixed">A free offer</p>', blank);
    expect(result.warnings).toHaveLength(8);
    expect(result.unsafePatterns).toBe(1);
    expect(result.score).toBe(55);
  });

  it('counts an image without alt and a "#" link once each, with their extra points', () => {
    const html = `<p>${'Plenty of readable text here. '.repeat(10)}</p><img src="https://cdn.example.com/a.png"><a href="#">Read</a>`;
    const result = inspectBuilderHtml(html, complete);
    expect(result.warnings).toEqual(['1 image is missing alt text.', '1 link looks invalid or incomplete.']);
    expect(result.score).toBe(100 - 12 - 3 - 4);
  });

  it('words the counts in the plural', () => {
    const html = `<p>${'Plenty of readable text here. '.repeat(20)}</p><img src="a" alt=" "><img src="b"><a href="">x</a><a href="ftp://x"> </a>`;
    const result = inspectBuilderHtml(html, complete);
    expect(result.warnings).toEqual([
      '2 images are missing alt text.',
      '2 links look invalid or incomplete.',
      '1 link or button has no accessible label.',
    ]);
  });

  it.each<[string, Partial<BuilderMessageFields>, string]>([
    ['a long subject', { subject: 'x'.repeat(61) }, 'Subject is longer than 60 characters.'],
    ['a long preview text', { previewText: 'x'.repeat(141) }, 'Preview text is longer than 140 characters.'],
    ['a broken tag', { subject: 'Hi {{firstName}' }, 'One or more merge tags appear malformed.'],
  ])('warns about %s', (_case, fields, warning) => {
    const html = `<p>${'Enough body text for the balance. '.repeat(5)}</p>`;
    expect(inspectBuilderHtml(html, { ...complete, ...fields }).warnings).toEqual([warning]);
  });

  it('finds spam phrases as substrings of the body text', () => {
    const result = inspectBuilderHtml('<p>Freedom for the WINNER</p>', complete);
    expect(result.spamPhrases).toEqual(['free', 'winner']);
  });

  it('takes the footer switch, the tag or the postal address as compliance', () => {
    const html = '<p>Visit our address in town for plenty of details about everything we do, written long enough to balance.</p>';
    const fields = { ...complete, includeComplianceFooter: false, plainTextContent: 'text', postalAddress: '' };
    expect(inspectBuilderHtml(html, fields).hasUnsubscribe).toBe(false);
    expect(inspectBuilderHtml(html, fields).hasAddress).toBe(true);
    expect(inspectBuilderHtml(`${html}<a href="{{unsubscribeUrl}}">u</a>`, fields).hasUnsubscribe).toBe(true);
  });

  it.each(['{{unsubscribeUrl}}', '{{unsubscribe_url}}', '{{ unsubscribe_url }}'])('takes the unsubscribe tag spelt %j in the HTML or the plain text', (tag) => {
    const html = '<p>Plenty of details about everything we do, written long enough to balance the rest.</p>';
    const fields = { ...complete, includeComplianceFooter: false, plainTextContent: 'text' };
    const inHtml = inspectBuilderHtml(`${html}<a href="${tag}">Unsubscribe</a>`, fields);
    expect(inHtml.hasUnsubscribe).toBe(true);
    expect(inHtml.invalidLinks).toBe(0);
    expect(inspectBuilderHtml(html, { ...fields, plainTextContent: `Leave: ${tag}` }).hasUnsubscribe).toBe(true);
  });

  it('warns near the clipping size', () => {
    const result = inspectBuilderHtml(`<p>${'é'.repeat(45_001)}</p>`, complete);
    expect(result.htmlBytes).toBe(90_009);
    expect(result.warnings).toContain('HTML is approaching Gmail clipping size.');
  });
});

describe('countMalformedTags', () => {
  it.each<[string, number]>([
    ['{{firstName}} and {{ company }}', 0],
    ['{{firstName|there}} {{choose:A|B}}', 0],
    ['<style>.a{color:red}@media x{.b{c:d}}</style>{{x}}', 0],
    ['{{firstName}', 1],
    ['firstName}}', 1],
    ['{{ {{x}}', 1],
    ['{firstName}', 0],
    ['}} {{', 2],
  ])('%j counts %d', (text, count) => {
    expect(countMalformedTags(text)).toBe(count);
  });
});

describe('figures', () => {
  it.each<[string, boolean]>([
    ['https://example.com', false],
    ['http://example.com', false],
    ['mailto:a@b.co', false],
    ['{{unsubscribeUrl}}', false],
    ['{{unsubscribe_url}}', false],
    ['{{unsubscribeURL}}', true],
    ['  #  ', true],
    ['', true],
    ['tel:123', true],
    ['javascript:x', true],
  ])('the link %j is invalid: %s', (href, invalid) => {
    expect(isInvalidLink(href)).toBe(invalid);
  });

  it.each<[number, string, string]>([
    [100, 'good', 'Ready with minor checks'],
    [80, 'good', 'Ready with minor checks'],
    [79, 'warn', 'Review recommended'],
    [60, 'warn', 'Review recommended'],
    [59, 'risk', 'Needs attention'],
  ])('the score %d is %s', (score, band, text) => {
    expect(scoreBand(score)).toEqual({ band, text });
  });

  it('keeps the score between 0 and 100', () => {
    expect(inspectionScore(20, 10, 10, 10)).toBe(0);
    expect(inspectionScore(0, 0, 0, 0)).toBe(100);
  });

  it('writes kilobytes with one decimal', () => {
    expect(kilobytes(1536)).toBe('1.5 KB');
    expect(kilobytes(0)).toBe('0.0 KB');
  });
});
