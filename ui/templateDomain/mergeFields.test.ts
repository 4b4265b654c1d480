import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  emptyTemplateDraft,
  mergeFieldCatalog,
  mergeTagPreviewValues,
  newTemplateDraft,
  previewSampleData,
  renderMergeTagPreview,
  templateCategorySuggestions,
} from './mergeFields';

afterEach(() => {
  vi.useRealTimers();
});

describe('the merge-field catalogue', () => {
  it('holds the twenty fields in order, each with its token', () => {
    expect(mergeFieldCatalog.map((field) => [field.key, field.token])).toEqual([
      ['firstName', '{{firstName|there}}'],
      ['lastName', '{{lastName}}'],
      ['fullName', '{{fullName}}'],
      ['email', '{{email}}'],
      ['company', '{{company|your team}}'],
      ['jobTitle', '{{jobTitle}}'],
      ['city', '{{city}}'],
      ['country', '{{country}}'],
      ['senderName', '{{senderName}}'],
      ['senderEmail', '{{senderEmail}}'],
      ['date', '{{date}}'],
      ['time', '{{time}}'],
      ['referenceId', '{{referenceId}}'],
      ['uuid', '{{uuid}}'],
      ['randomNumber', '{{randomNumber}}'],
      ['randomLetters', '{{randomLetters}}'],
      ['emoji', '{{emoji}}'],
      ['greeting', '{{greeting}}'],
      ['choose', '{{choose:Option one|Option two|Option three}}'],
      ['unsubscribeUrl', '{{unsubscribeUrl}}'],
    ]);
  });

  it('describes each field with its label, source and example', () => {
    const byKey = new Map(mergeFieldCatalog.map((field) => [field.key, field]));
    expect(byKey.get('firstName')).toEqual({
      key: 'firstName',
      token: '{{firstName|there}}',
      label: 'First name',
      description: 'Recipient first name. Uses “there” when the contact has no first name.',
      source: 'Contact data',
      preview: 'Alice',
    });
    expect(byKey.get('senderName')).toMatchObject({ label: 'Sender display name', source: 'Sender identity', preview: 'Customer Success' });
    expect(byKey.get('unsubscribeUrl')).toMatchObject({ source: 'Compliance', preview: 'Unsubscribe link' });
    expect(byKey.get('choose')).toMatchObject({ label: 'Smart variant', source: 'Generated', preview: 'Option one' });
    expect(byKey.get('email')?.preview).toBe(previewSampleData.email);
    expect(byKey.get('senderEmail')?.preview).toBe(previewSampleData.senderEmail);
    expect(new Set(mergeFieldCatalog.map((field) => field.source))).toEqual(
      new Set(['Contact data', 'Sender identity', 'Sender account', 'System', 'Generated', 'Compliance']),
    );
  });

  it('suggests the eight categories in order', () => {
    expect(templateCategorySuggestions).toEqual(['Cold Outreach', 'Follow-up', 'Introduction', 'Tech Support', 'Sales', 'Appointment', 'Re-engagement', 'Customer Success']);
  });

  it('starts a new template as a plain-text draft with the footer on', () => {
    expect(emptyTemplateDraft).toMatchObject({
      name: '',
      format: 'plain-text',
      status: 'draft',
      senderDisplayNames: [],
      appendSenderSignature: false,
      deliveryMode: 'email',
      purpose: 'marketing',
      includeComplianceFooter: true,
      unsubscribeText: 'Unsubscribe from future emails',
      attachments: [],
    });
    expect(Object.isFrozen(emptyTemplateDraft)).toBe(true);
    const draft = newTemplateDraft();
    expect(draft).toEqual(emptyTemplateDraft);
    draft.attachments.push({ id: 'a', name: 'a.pdf', path: '/a.pdf', size: 1, contentType: 'application/pdf' });
    draft.senderDisplayNames.push('Sales');
    expect(newTemplateDraft().attachments).toEqual([]);
    expect(emptyTemplateDraft.senderDisplayNames).toEqual([]);
  });
});

describe('renderMergeTagPreview', () => {
  it.each([
    ['a fallback is not needed when the sample has a value', 'Hi {{firstName|there}}', 'Hi Alice'],
    ['a name in the wrong letter case takes its fallback', '{{jobtitle|team}}', 'team'],
    ['an unknown name without fallback gives nothing', '[{{favouriteColour}}]', '[]'],
    ['combined and sender fields', '{{fullName}} / {{ senderName }} <{{senderEmail}}>', 'Alice Johnson / Customer Success <success@example.com>'],
    ['a choose tag in capitals with blanks gives its first alternative', '{{CHOOSE: A | B }}', 'A'],
    ['a choose tag without alternatives gives nothing', '[{{choose:|}}]', '[]'],
    ['single braces stay', '{firstName}', '{firstName}'],
    ['generated samples', '{{referenceId}} {{uuid}} {{randomNumber}} {{randomLetters}} {{emoji}} {{greeting}}', 'VL-PREVIEW-48291 9f4d2d61-7a1d-4b34-a36e-18d614d2d139 482917 QKTMZPWA ✨ Hello'],
    ['the unsubscribe link goes to the sample sender', '{{unsubscribeUrl}}', 'mailto:success@example.com?subject=Unsubscribe'],
    ["the studio's spelling of the unsubscribe link", '{{ unsubscribe_url }}', 'mailto:success@example.com?subject=Unsubscribe'],
    ['values are inserted as they are', '<b>{{company}}</b>', '<b>Acme Support</b>'],
    ['an inherited object member is no value', '{{constructor|x}} {{toString}}', 'x '],
  ])('%s', (_name, text, expected) => {
    expect(renderMergeTagPreview(text)).toBe(expected);
  });

  it('reads the date and time at each call', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-08-14T15:15:00Z'));
    const first = new Date();
    expect(renderMergeTagPreview('{{date}} {{time}}')).toBe(`${first.toLocaleDateString()} ${first.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' })}`);
    vi.setSystemTime(new Date('2027-01-02T03:04:00Z'));
    expect(renderMergeTagPreview('{{date}}')).toBe(new Date().toLocaleDateString());
  });

  it('fills with other values when given', () => {
    const values = { ...mergeTagPreviewValues(new Date(0)), referenceId: 'MSG-482917' };
    expect(renderMergeTagPreview('{{referenceId}} {{firstName}}', values)).toBe('MSG-482917 Alice');
  });
});
