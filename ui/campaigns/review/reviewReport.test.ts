import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { reviewCampaign } from './campaignReview';
import { fileTimeStamp } from '../../platform/download';
import { fileSlug, reviewFileName, reviewJsonReport, reviewTextReport } from './reviewReport';
import type { ReviewDraft } from './reviewTypes';

const savedZone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = 'Asia/Kolkata';
});
afterAll(() => {
  process.env.TZ = savedZone;
});

const NOW = new Date('2025-06-01T06:30:05.123Z');

const draft: ReviewDraft = {
  name: '  Spring launch ',
  subject: 'Meet the new planning board for teams',
  previewText: 'A calmer week starts here',
  plainTextContent: `${Array.from({ length: 60 }, (_, i) => `w${i}`).join(' ')} Unsubscribe any time. Acme Ltd, 221 Baker Street, London 40001.`,
  htmlContent: '',
  templateId: 'template-1',
  templateName: 'Launch',
  contactListId: 'list-1',
  contactList: 'Leads',
  recipientCount: 1200,
  senderAccountId: 'account-1',
  senderName: 'Ann',
  senderEmail: 'ann@acme.test',
  sendingMode: 'single',
  senderPoolAccountIds: ['account-1'],
  scheduledAt: '2025-06-02T04:30:00.000Z',
  scheduledTimezone: 'Asia/Kolkata',
};

describe('text report', () => {
  it('without findings: the findings section is one line, followed directly by "Important"', () => {
    const review = reviewCampaign(draft, NOW);
    expect(review.findings).toEqual([]);
    expect(reviewTextReport(draft, review, NOW)).toBe(
      [
        'Velmora Campaign Review Report',
        '================================',
        '',
        'Campaign: Spring launch',
        `Generated: ${NOW.toLocaleString()}`,
        'Readiness score: 100/100',
        'Readiness: Strong',
        'Status: ready',
        '',
        'Campaign configuration',
        '----------------------',
        'Template: Launch',
        'Subject: Meet the new planning board for teams',
        'Sender: Ann <ann@acme.test>',
        'Sending mode: single',
        'Audience: Leads',
        `Eligible recipients: ${(1200).toLocaleString()}`,
        `Schedule: ${new Date('2025-06-02T04:30:00.000Z').toLocaleString()}`,
        'Timezone: Asia/Kolkata',
        '',
        'Category scores',
        '---------------',
        'Content: 30/30',
        'Audience: 20/20',
        'Sender: 20/20',
        'Timing: 15/15',
        'Compliance: 15/15',
        '',
        'Optimization findings',
        '---------------------',
        'No local optimization issues detected.',
        'Important',
        '---------',
        'This is a local pre-flight assessment. It does not guarantee delivery, opens, clicks, conversions, or inbox placement.',
      ].join('\n'),
    );
  });

  it('an empty draft lists every finding with its block and the fallbacks of the configuration', () => {
    const empty: ReviewDraft = { ...draft, name: ' ', subject: '', previewText: '', plainTextContent: '', templateName: '', contactListId: '', contactList: '', recipientCount: 0, senderAccountId: '', senderName: '', senderEmail: '', scheduledAt: null, scheduledTimezone: '' };
    const review = reviewCampaign(empty, NOW);
    const text = reviewTextReport(empty, review, NOW);
    expect(review.findings).toHaveLength(10);
    expect(text).toContain('Campaign: Untitled campaign\n');
    for (const line of ['Template: Not selected', 'Subject: Not available', 'Sender: Not selected', 'Audience: Not selected', 'Eligible recipients: 0', 'Schedule: Not scheduled', 'Timezone: Not specified']) {
      expect(text).toContain(`\n${line}\n`);
    }
    expect(text).toContain('\n1. [HIGH] Subject line is missing\n   Category: content\n   Issue: A campaign without a subject cannot communicate value or intent.\n   Fix: Choose a ready template with a clear subject line.\n\n2. [HIGH]');
    expect(text).toContain('\n10. [LOW] Campaign is not scheduled\n');
    expect(text).toContain('   Fix: Schedule it now or keep it intentionally as a draft.\n\nImportant\n---------\n');
    expect(text.endsWith('inbox placement.')).toBe(true);
    expect(reviewTextReport({ ...empty, scheduledAt: 'soon' }, review, NOW)).toContain('\nSchedule: Invalid schedule\n');
  });
});

describe('JSON report', () => {
  it('has its fields in order, two-space indentation and the whole review', () => {
    const review = reviewCampaign(draft, NOW);
    const text = reviewJsonReport(draft, review, NOW);
    const parsed = JSON.parse(text);
    expect(Object.keys(parsed)).toEqual(['reportType', 'schemaVersion', 'generatedAt', 'campaign', 'optimization', 'disclaimer']);
    expect(Object.keys(parsed.campaign)).toEqual([
      'name', 'templateId', 'templateName', 'subject', 'senderAccountId', 'senderName', 'senderEmail', 'sendingMode',
      'senderPoolAccountIds', 'contactListId', 'contactList', 'recipientCount', 'scheduledAt', 'scheduledTimezone',
    ]);
    expect(parsed).toMatchObject({ reportType: 'velmora-campaign-review', schemaVersion: 1, generatedAt: NOW.toISOString(), campaign: { name: 'Spring launch' } });
    expect(parsed.optimization).toEqual(JSON.parse(JSON.stringify(review)));
    expect(text.split('\n')[1]).toBe('  "reportType": "velmora-campaign-review",');
    expect(text.endsWith('"disclaimer": "Local pre-flight assessment only; no guarantee of delivery or inbox placement."\n}')).toBe(true);
  });
});

describe('file names', () => {
  it.each<[string, string]>([
    ['  Q3 / Launch  Plan ', 'q3-launch-plan'],
    ['Привет мир', 'campaign'],
    ['', 'campaign'],
    ['a_b--c', 'a_b-c'],
    ['Hello, World!', 'hello-world'],
  ])('slug of %j is %s', (name, slug) => {
    expect(fileSlug(name)).toBe(slug);
  });

  it('stamps with the UTC time to the second and names both files', () => {
    expect(fileTimeStamp(NOW)).toBe('2025-06-01T06-30-05');
    expect(reviewFileName('Q3 / Launch', 'txt', NOW)).toBe('q3-launch-review-2025-06-01T06-30-05.txt');
    expect(reviewFileName('', 'json', NOW)).toBe('campaign-review-2025-06-01T06-30-05.json');
  });
});
