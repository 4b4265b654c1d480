import { describe, expect, it } from 'vitest';
import { storedTemplate } from '../../testing/templateFixtures';
import { reviewCampaign } from './campaignReview';
import type { ReviewDraft } from './reviewTypes';
import { withSentMessage } from './sentMessage';

const NOW = new Date('2025-06-01T06:30:00.000Z');
const BODY = `Hi {{firstName}}, ${Array.from({ length: 45 }, (_, i) => `word${i}`).join(' ')}`;

function draft(fields: Partial<ReviewDraft> = {}): ReviewDraft {
  return {
    name: 'Launch', subject: 'A useful note about the spring programme', previewText: 'What is new', plainTextContent: BODY, htmlContent: '',
    templateId: 'template-1', templateName: 'Welcome', contactListId: 'list-1', contactList: 'Leads', recipientCount: 3, senderAccountId: 'a',
    senderName: 'Ann Lee', senderEmail: 'ann@acme.test', sendingMode: 'single', senderPoolAccountIds: ['a'], scheduledAt: null, scheduledTimezone: 'UTC',
    ...fields,
  };
}

const compliant = { includeComplianceFooter: true, businessName: 'Acme Ltd', postalAddress: '221 Baker Street, London 40001', unsubscribeText: 'Unsubscribe' };
const sender = { name: 'Ann Lee', email: 'ann@acme.test', signature: '' };
const recipient = { email: 'bo@example.com', firstName: 'Bo' };
const complianceIds = (review: ReturnType<typeof reviewCampaign>) => review.findings.filter((each) => each.category === 'compliance').map((each) => each.id);

describe('the review judges the message that will be sent', () => {
  it.each([
    { name: 'footer on, plain text', template: { ...compliant }, senderFields: {}, found: [] },
    { name: 'footer on, HTML', template: { ...compliant, format: 'html' as const, htmlContent: `<p>${BODY}</p>` }, senderFields: {}, found: [] },
    { name: 'footer on without an address', template: { ...compliant, postalAddress: '' }, senderFields: {}, found: ['address-missing'] },
    { name: 'footer off', template: { ...compliant, includeComplianceFooter: false }, senderFields: {}, found: ['unsubscribe-missing', 'address-missing'] },
    {
      name: 'footer off, the signature carries the address',
      template: { ...compliant, includeComplianceFooter: false, appendSenderSignature: true },
      senderFields: { signature: 'Ann Lee\n221 Baker Street, London 40001' },
      found: ['unsubscribe-missing'],
    },
    {
      name: 'a PDF delivery: the e-mail text and the document carry the footer',
      template: { ...compliant, deliveryMode: 'pdf-attachment' as const, htmlContent: `<p>${BODY}</p>`, pdfEmailMessage: 'Your document is attached.' },
      senderFields: {},
      found: [],
    },
  ])('$name: $found', ({ template, senderFields, found }) => {
    const stored = storedTemplate({ id: 'template-1', plainTextContent: BODY, ...template });
    // The bare template content has neither unsubscribe language nor an address.
    expect(complianceIds(reviewCampaign(draft(), NOW))).toEqual(['unsubscribe-missing', 'address-missing']);
    const judged = withSentMessage(draft(), { template: stored, sender: { ...sender, ...senderFields }, recipient });
    expect(complianceIds(reviewCampaign(judged, NOW))).toEqual(found);
  });

  it('fills the recipient\'s values, keeps the subject and preview text as written, and leaves the preheader out of the body', () => {
    const stored = storedTemplate({ id: 'template-1', plainTextContent: BODY, format: 'html', htmlContent: `<p>${BODY}</p>`, previewText: 'What is new', ...compliant });
    const judged = withSentMessage(draft({ subject: 'Hello {{firstName}}' }), { template: stored, sender, recipient });
    expect(judged.plainTextContent.startsWith('Hi Bo, word0')).toBe(true);
    expect(judged.plainTextContent).toContain('Unsubscribe: ann@acme.test');
    expect(judged.htmlContent).not.toContain('What is new');
    expect(judged.subject).toBe('Hello {{firstName}}');
    expect(judged.previewText).toBe('What is new');
  });

  it('without a recipient renders for the preview sample; without a template judges the draft as it is', () => {
    const stored = storedTemplate({ id: 'template-1', plainTextContent: BODY, ...compliant });
    expect(withSentMessage(draft(), { template: stored, sender, recipient: null }).plainTextContent.startsWith('Hi Alice,')).toBe(true);
    const bare = draft();
    expect(withSentMessage(bare, { template: null, sender, recipient })).toBe(bare);
  });

  it('the same draft gives the same figures at every look, whatever random choices the template makes', () => {
    const stored = storedTemplate({ id: 'template-1', plainTextContent: `{{choose:one|two three four|five}} ${BODY}`, ...compliant });
    const looks = Array.from({ length: 5 }, () => withSentMessage(draft(), { template: stored, sender, recipient }).plainTextContent);
    expect(new Set(looks).size).toBe(1);
  });
});
