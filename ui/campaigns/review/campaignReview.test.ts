import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { htmlText, reviewCampaign, reviewFindings, textMeasures } from './campaignReview';
import { hasPostalAddress } from './postalAddress';
import type { ReviewDraft } from './reviewTypes';

const savedZone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = 'Asia/Kolkata';
});
afterAll(() => {
  process.env.TZ = savedZone;
});

const NOW = new Date('2025-06-01T06:30:00.000Z'); // 12:00 in Kolkata

const emptyDraft: ReviewDraft = {
  name: '',
  subject: '',
  previewText: '',
  plainTextContent: '',
  htmlContent: '',
  templateId: '',
  templateName: '',
  contactListId: '',
  contactList: '',
  recipientCount: 0,
  senderAccountId: '',
  senderName: '',
  senderEmail: '',
  sendingMode: 'single',
  senderPoolAccountIds: [],
  scheduledAt: null,
  scheduledTimezone: 'Asia/Kolkata',
};

const words = (n: number) => Array.from({ length: n }, (_, i) => `word${i}`).join(' ');
const footer = 'Unsubscribe any time. Acme Ltd, 221 Baker Street, London 40001.';

// A draft with nothing to find.
const cleanDraft: ReviewDraft = {
  ...emptyDraft,
  name: 'Spring launch',
  subject: 'Meet the new planning board for teams',
  previewText: 'A calmer week starts here',
  plainTextContent: `${words(60)} ${footer}`,
  templateId: 'template-1',
  templateName: 'Launch',
  contactListId: 'list-1',
  contactList: 'Leads',
  recipientCount: 120,
  senderAccountId: 'account-1',
  senderName: 'Ann from Acme',
  senderEmail: 'ann@acme.test',
  scheduledAt: '2025-06-02T04:30:00.000Z', // 10:00 in Kolkata
};

const ids = (draft: Partial<ReviewDraft>) => reviewFindings({ ...cleanDraft, ...draft }, NOW).map((finding) => finding.id);

describe('reviewCampaign scoring', () => {
  it('an empty draft scores 23, "Weak"', () => {
    const review = reviewCampaign(emptyDraft, NOW);
    expect(review.categoryScores).toEqual({ content: 2, audience: 6, sender: 1, timing: 14, compliance: 0 });
    expect(Object.keys(review.categoryScores)).toEqual(['content', 'audience', 'sender', 'timing', 'compliance']);
    expect(review).toMatchObject({ score: 23, status: 'critical', label: 'Weak', categoryMax: { content: 30, audience: 20, sender: 20, timing: 15, compliance: 15 } });
    // Sorted by severity, evaluation order within one severity.
    expect(review.findings.map((finding) => finding.id)).toEqual([
      'subject-missing',
      'plain-text-missing',
      'audience-missing',
      'sender-missing',
      'unsubscribe-missing',
      'body-too-short',
      'sender-name-missing',
      'address-missing',
      'preheader-missing',
      'draft-only',
    ]);
  });

  it('a clean draft has no findings and scores 100, "Strong"', () => {
    expect(reviewCampaign(cleanDraft, NOW)).toMatchObject({ score: 100, status: 'ready', label: 'Strong', findings: [] });
  });

  it.each<[string, Partial<ReviewDraft>, number, string, string]>([
    ['80 is "Strong"', { senderAccountId: '', senderName: '', scheduledAt: null }, 80, 'ready', 'Strong'],
    ['79 is "Moderate"', { senderAccountId: '', senderName: '', scheduledAt: '2025-06-01T18:00:00.000Z' }, 79, 'attention', 'Moderate'],
    ['55 is "Moderate"', { contactListId: '', senderAccountId: '', plainTextContent: words(60), scheduledAt: null }, 55, 'attention', 'Moderate'],
    ['54 is "Weak"', { contactListId: '', senderAccountId: '', plainTextContent: words(60), scheduledAt: '2025-06-01T18:00:00.000Z' }, 54, 'critical', 'Weak'],
    // Sender findings add up to 29 points; the category stops at 0.
    ['a category never goes below 0', { senderAccountId: '', senderName: '', sendingMode: 'pool', senderPoolAccountIds: ['account-1'] }, 80, 'ready', 'Strong'],
  ])('bands: %s', (_name, draft, score, status, label) => {
    expect(reviewCampaign({ ...cleanDraft, ...draft }, NOW)).toMatchObject({ score, status, label });
  });
});

describe('findings', () => {
  it.each<[string, Partial<ReviewDraft>, string[]]>([
    ['a subject of 20 characters is not short', { subject: 'x'.repeat(20) }, []],
    ['one of 19 is', { subject: 'x'.repeat(19) }, ['subject-short']],
    ['a subject of 70 characters is not long', { subject: 'x'.repeat(70) }, []],
    ['one of 71 is', { subject: 'x'.repeat(71) }, ['subject-long']],
    ['one "!" and four capitals in a row are fine', { subject: 'Big news for ABCD teams today!' }, []],
    ['two "!" are aggressive', { subject: 'Big news for teams today!!' }, ['subject-aggressive']],
    ['five capitals in a row are aggressive', { subject: 'Big news for ABCDE teams today' }, ['subject-aggressive']],
    ['a blank subject is only missing', { subject: '   ' }, ['subject-missing']],
    ['blank preview text', { previewText: ' ' }, ['preheader-missing']],
    ['39 words are thin', { plainTextContent: `${words(39 - footer.split(' ').length)} ${footer}` }, ['body-too-short']],
    ['1,201 words are too long', { plainTextContent: `${words(1201 - footer.split(' ').length)} ${footer}` }, ['body-too-long']],
    ['no list', { contactListId: '' }, ['audience-missing']],
    ['an empty list', { recipientCount: 0 }, ['audience-empty']],
    ['5,000 recipients are fine', { recipientCount: 5000 }, []],
    ['5,001 are large', { recipientCount: 5001 }, ['audience-large']],
    ['no sender id', { senderAccountId: '' }, ['sender-missing']],
    ['no sender address', { senderEmail: '' }, ['sender-missing']],
    ['a blank sender name', { senderName: '  ' }, ['sender-name-missing']],
    ['a pool of the primary alone', { sendingMode: 'pool', senderPoolAccountIds: ['account-1'] }, ['pool-incomplete']],
    ['a pool of two', { sendingMode: 'pool', senderPoolAccountIds: ['account-1', 'account-2'] }, []],
    ['single mode ignores the pool', { sendingMode: 'single', senderPoolAccountIds: [] }, []],
    ['not a time', { scheduledAt: 'next tuesday' }, ['schedule-invalid']],
    ['the past', { scheduledAt: '2025-06-01T06:29:00.000Z' }, ['schedule-invalid']],
    ['exactly now', { scheduledAt: NOW.toISOString() }, ['schedule-invalid']],
    ['22:30 local is fine', { scheduledAt: '2025-06-01T17:00:00.000Z' }, []],
    ['23:00 local is unusual', { scheduledAt: '2025-06-01T17:30:00.000Z' }, ['schedule-unusual']],
    ['05:59 local is unusual', { scheduledAt: '2025-06-02T00:29:00.000Z' }, ['schedule-unusual']],
    ['06:00 local is fine', { scheduledAt: '2025-06-02T00:30:00.000Z' }, []],
    ['no schedule', { scheduledAt: null }, ['draft-only']],
    ['"Unsubscribe" in capitals counts', { plainTextContent: `${words(60)} UNSUBSCRIBE here. Acme Ltd, 221 Baker Street, London 40001.` }, []],
    ['unsubscribe only in the HTML counts', { plainTextContent: `${words(60)} Acme Ltd, 221 Baker Street.`, htmlContent: '<p><a href="#">Unsubscribe</a></p>' }, []],
    ['no unsubscribe', { plainTextContent: `${words(60)} Acme Ltd, 221 Baker Street.` }, ['unsubscribe-missing']],
    ['no address', { plainTextContent: `${words(60)} unsubscribe here.` }, ['address-missing']],
    ['merge-field and studio tags are filled', { subject: 'A quick idea for {{company}} and {{ first_name }}', htmlContent: '<p>{{job_title}} {{unsubscribe_url}} {{firstName}}</p>' }, []],
    ['an unknown tag with a fallback is filled', { subject: 'Order {{order_number|soon}} for {{company}} team' }, []],
    ['an unknown tag is sent blank', { htmlContent: '<p>Order #{{order_number}}</p>' }, ['merge-tags-unfilled']],
    ['a choose tag without alternatives is sent blank', { subject: 'A quick idea {{choose: | }} for your team' }, ['merge-tags-unfilled']],
  ])('%s', (_name, draft, expected) => {
    expect(ids(draft)).toEqual(expected);
  });

  it('names every tag that would be sent blank, as a high content finding', () => {
    const found = reviewFindings({ ...cleanDraft, previewText: '{{order_total}} {{Order_Url}}', htmlContent: '<a href="{{order_url}}">{{order_total}}</a>' }, NOW);
    expect(found.find((entry) => entry.id === 'merge-tags-unfilled')).toEqual({
      id: 'merge-tags-unfilled',
      category: 'content',
      severity: 'high',
      title: 'Merge tags would be sent blank',
      message: '{{Order_Url}}, {{order_total}}, {{order_url}} have no value for any recipient and would be sent blank.',
      fix: 'Use the merge fields of the template editor, such as {{firstName}} or {{company}}, or give the tag a fallback as {{name|fallback}}.',
      deduction: 10,
    });
  });

  it('messages carry the figures, the recipient count with digit grouping', () => {
    const found = reviewFindings({ ...cleanDraft, subject: 'Hello there', recipientCount: 12345 }, NOW);
    expect(found.find((entry) => entry.id === 'subject-short')?.message).toBe('11 characters may not explain the email clearly.');
    expect(found.find((entry) => entry.id === 'audience-large')?.message).toBe(`${(12345).toLocaleString()} recipients increase operational risk.`);
    expect(reviewFindings({ ...cleanDraft, plainTextContent: 'one two three' }, NOW).find((entry) => entry.id === 'body-too-short')).toMatchObject({
      message: '3 words may not provide enough context or value.',
      category: 'content',
      severity: 'medium',
      deduction: 5,
    });
  });
});

describe('text measures', () => {
  it.each<[string, string, string]>([
    ['styles and scripts go with their content, in any letter case', '<STYLE>p{color:red}</STYLE><p>Hi <b>Ann</b></p><Script type="x">alert(1)</sCRIPT>', 'Hi Ann'],
    ['tags become blanks and blanks collapse', '<p>one</p><p>two</p>\n\n  <br>three', 'one two three'],
    ['character references stay', '<p>Tom &amp; Jerry&nbsp;Ltd</p>', 'Tom &amp; Jerry&nbsp;Ltd'],
  ])('htmlText: %s', (_name, html, text) => {
    expect(htmlText(html)).toBe(text);
  });

  it('an HTML template counts its words in both bodies; compliance text is lower-cased', () => {
    const measures = textMeasures({ subject: ' S ', previewText: '', plainTextContent: ' Hello Ann ', htmlContent: '<p>Hello <b>Ann</b></p>' });
    expect(measures).toMatchObject({ subject: 'S', bodyText: 'Hello Ann Hello Ann', wordCount: 4, complianceText: 'hello ann hello ann' });
    expect(textMeasures({ subject: '', previewText: '', plainTextContent: '', htmlContent: '' }).wordCount).toBe(0);
  });
});

describe('postal address detection', () => {
  it.each<[string, string, boolean]>([
    ['house number, street and five-digit code', 'acme inc · 1200 market street, san francisco 94103', true],
    ['a lone city name', 'pune', false],
    ['a street word and two commas', 'acme, level 3, tower road', true],
    ['a street word and one comma', 'visit our city, soon', false],
    ['a post-office box', 'acme, p.o. box 12', true],
    ['post office box written out', 'post office box 77', true],
    ['a numbered unit', 'flat no. 4b', true],
    ['a numbered unit with a colon', 'plot: 17', true],
    ['a postal code with an address merge tag', 'acme 560001 {{ city }}', true],
    ['a postal code alone', 'order 560001 confirmed', false],
    ['a canadian code and a street word', 'suite k1a 0b1', true],
    ['a street line without a street word', '42 wallaby way', false],
    ['empty', '   ', false],
  ])('%s', (_name, text, expected) => {
    expect(hasPostalAddress(text)).toBe(expected);
  });
});
