// The template vocabulary: the merge fields the editor offers, the suggested categories, the
// defaults of a new template, and the sample recipient and sender of previews.

import { isUnsubscribeTagName } from '../kit';
import { parseMergeTag, replaceMergeTags } from './mergeTags';
import type { CampaignTemplateInput, MergeField, MergeFieldKey } from './types';

const SAMPLE_RECIPIENT_EMAIL = 'alice.johnson@example.com';
const SAMPLE_SENDER_EMAIL = 'success@example.com';

export const mergeFieldCatalog: readonly MergeField[] = [
  { key: 'firstName', token: '{{firstName|there}}', label: 'First name', description: 'Recipient first name. Uses “there” when the contact has no first name.', source: 'Contact data', preview: 'Alice' },
  { key: 'lastName', token: '{{lastName}}', label: 'Last name', description: 'Recipient last name from the selected contact.', source: 'Contact data', preview: 'Johnson' },
  { key: 'fullName', token: '{{fullName}}', label: 'Full name', description: 'Recipient first and last name combined.', source: 'Contact data', preview: 'Alice Johnson' },
  { key: 'email', token: '{{email}}', label: 'Email', description: 'Recipient email address.', source: 'Contact data', preview: SAMPLE_RECIPIENT_EMAIL },
  { key: 'company', token: '{{company|your team}}', label: 'Company', description: 'Recipient company. Uses “your team” when company data is unavailable.', source: 'Contact data', preview: 'Acme Support' },
  { key: 'jobTitle', token: '{{jobTitle}}', label: 'Job title', description: 'Recipient job title from the contact record.', source: 'Contact data', preview: 'IT Manager' },
  { key: 'city', token: '{{city}}', label: 'City', description: 'Recipient city from the contact record.', source: 'Contact data', preview: 'Austin' },
  { key: 'country', token: '{{country}}', label: 'Country', description: 'Recipient country from the contact record.', source: 'Contact data', preview: 'United States' },
  {
    key: 'senderName',
    token: '{{senderName}}',
    label: 'Sender display name',
    description:
      'Final visible From name for this recipient. Uses the consistently assigned approved Sender Name Pool alias when available; otherwise uses the selected sender account name.',
    source: 'Sender identity',
    preview: 'Customer Success',
  },
  { key: 'senderEmail', token: '{{senderEmail}}', label: 'Sender email', description: 'Authenticated email address of the selected sender account.', source: 'Sender account', preview: SAMPLE_SENDER_EMAIL },
  { key: 'date', token: '{{date}}', label: 'Date', description: 'Current local date when Velmora renders the message.', source: 'System', preview: '14/08/2026' },
  { key: 'time', token: '{{time}}', label: 'Time', description: 'Current local time when Velmora renders the message.', source: 'System', preview: '08:45 PM' },
  { key: 'referenceId', token: '{{referenceId}}', label: 'Reference ID', description: 'Creates a unique message reference for the rendered email.', source: 'Generated', preview: 'VL-PREVIEW-48291' },
  { key: 'uuid', token: '{{uuid}}', label: 'UUID', description: 'Creates a unique RFC-style identifier for the rendered message.', source: 'Generated', preview: '9f4d2d61-7a1d-4b34-a36e-18d614d2d139' },
  { key: 'randomNumber', token: '{{randomNumber}}', label: 'Random number', description: 'Generates a fresh six-digit utility value when the message is rendered.', source: 'Generated', preview: '482917' },
  { key: 'randomLetters', token: '{{randomLetters}}', label: 'Random letters', description: 'Generates a fresh uppercase utility value when the message is rendered.', source: 'Generated', preview: 'QKTMZPWA' },
  { key: 'emoji', token: '{{emoji}}', label: 'Emoji', description: 'Adds one rotating tasteful emoji.', source: 'Generated', preview: '✨' },
  { key: 'greeting', token: '{{greeting}}', label: 'Greeting', description: 'Adds a rotating greeting phrase.', source: 'Generated', preview: 'Hello' },
  { key: 'choose', token: '{{choose:Option one|Option two|Option three}}', label: 'Smart variant', description: 'Selects one user-approved alternative for each recipient.', source: 'Generated', preview: 'Option one' },
  { key: 'unsubscribeUrl', token: '{{unsubscribeUrl}}', label: 'Unsubscribe URL', description: 'Renders the unsubscribe destination used by the compliance footer.', source: 'Compliance', preview: 'Unsubscribe link' },
];

export const templateCategorySuggestions: readonly string[] = [
  'Cold Outreach',
  'Follow-up',
  'Introduction',
  'Tech Support',
  'Sales',
  'Appointment',
  'Re-engagement',
  'Customer Success',
];

export const DEFAULT_UNSUBSCRIBE_TEXT = 'Unsubscribe from future emails';

// The input of a new template. Frozen: editors start from `newTemplateDraft()`, a fresh copy.
export const emptyTemplateDraft: Readonly<CampaignTemplateInput> = Object.freeze({
  name: '',
  subject: '',
  plainTextContent: '',
  htmlContent: '',
  format: 'plain-text',
  status: 'draft',
  attachments: Object.freeze([]) as unknown as CampaignTemplateInput['attachments'],
  previewText: '',
  senderDisplayNames: Object.freeze([]) as unknown as string[],
  appendSenderSignature: false,
  deliveryMode: 'email',
  pdfEmailMessage: '',
  pdfFileName: '',
  category: '',
  purpose: 'marketing',
  includeComplianceFooter: true,
  businessName: '',
  postalAddress: '',
  unsubscribeText: DEFAULT_UNSUBSCRIBE_TEXT,
});

export function newTemplateDraft(): CampaignTemplateInput {
  return { ...emptyTemplateDraft, attachments: [], senderDisplayNames: [] };
}

export const previewSampleData = {
  firstName: 'Alice',
  lastName: 'Johnson',
  email: SAMPLE_RECIPIENT_EMAIL,
  company: 'Acme Support',
  jobTitle: 'IT Manager',
  city: 'Austin',
  country: 'United States',
  senderName: 'Customer Success',
  senderEmail: SAMPLE_SENDER_EMAIL,
} as const;

export type MergePreviewValues = Record<Exclude<MergeFieldKey, 'choose'>, string>;

// The values previews fill tags with; the date and time are those of `now`.
export function mergeTagPreviewValues(now: Date = new Date()): MergePreviewValues {
  const sample = previewSampleData;
  return {
    ...sample,
    fullName: `${sample.firstName} ${sample.lastName}`,
    date: now.toLocaleDateString(),
    time: now.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' }),
    referenceId: 'VL-PREVIEW-48291',
    uuid: '9f4d2d61-7a1d-4b34-a36e-18d614d2d139',
    randomNumber: '482917',
    randomLetters: 'QKTMZPWA',
    emoji: '✨',
    greeting: 'Hello',
    unsubscribeUrl: `mailto:${sample.senderEmail}?subject=Unsubscribe`,
  };
}

// The text with every tag replaced by its preview value: a choose tag by its first alternative,
// a name (letter case counts) by its value, else its fallback, else nothing. The values go in as
// they are; previews show only sample data.
export function renderMergeTagPreview(text: string, values: Readonly<Record<string, string>> = mergeTagPreviewValues()): string {
  return replaceMergeTags(text, (tagText) => {
    const tag = parseMergeTag(tagText);
    if (tag.kind === 'choose') return tag.alternatives[0] ?? '';
    // The unsubscribe link answers to both of its spellings.
    const name = isUnsubscribeTagName(tag.name) ? 'unsubscribeUrl' : tag.name;
    const value = Object.hasOwn(values, name) ? values[name] : '';
    return value !== '' ? value : tag.fallback;
  });
}
