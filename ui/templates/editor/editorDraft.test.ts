import { describe, expect, it } from 'vitest';
import { buildDefaultAppSettings, type AppSettings } from '../../settings';
import { newTemplateDraft } from '../../templateDomain/mergeFields';
import { storedTemplate, templateInput } from '../../testing/templateFixtures';
import type { CampaignTemplate, PickedEmailAttachment } from '../../templateDomain/types';
import { detectedDraftTags, formatAttachmentSize, mergePickedAttachments, openingDraft, removeAttachmentPath } from './editorDraft';

function settingsWith(compliance: Partial<AppSettings['compliance']>, companyName = ''): AppSettings {
  const settings = buildDefaultAppSettings('UTC');
  return { ...settings, profile: { ...settings.profile, companyName }, compliance: { ...settings.compliance, ...compliance } };
}

function file(path: string, id: string, size = 10): PickedEmailAttachment {
  return { id, name: path.split('/').pop() ?? path, path, size, contentType: 'application/pdf' };
}

describe('openingDraft', () => {
  it('prepares a new template from the compliance settings', () => {
    const settings = settingsWith({ legalBusinessName: 'Acme Legal', postalAddress: '1 Main St', requireUnsubscribeFooter: false }, 'Acme');
    expect(openingDraft(null, settings)).toEqual({
      ...newTemplateDraft(),
      includeComplianceFooter: false,
      businessName: 'Acme Legal',
      postalAddress: '1 Main St',
    });
  });

  it('takes the company name when the legal business name is empty', () => {
    const draft = openingDraft(undefined, settingsWith({ legalBusinessName: '', requireUnsubscribeFooter: true }, 'Acme Trading'));
    expect(draft.businessName).toBe('Acme Trading');
    expect(draft.includeComplianceFooter).toBe(true);
  });

  it('reads settings of the wrong type as missing', () => {
    const settings = settingsWith({ legalBusinessName: 42 as unknown as string, requireUnsubscribeFooter: 'no' as unknown as boolean }, 'Acme');
    const draft = openingDraft(null, settings);
    expect(draft.businessName).toBe('Acme');
    expect(draft.includeComplianceFooter).toBe(true);
  });

  it('gives a new draft lists of its own', () => {
    const first = openingDraft(null, settingsWith({}));
    first.attachments.push(file('/a.pdf', '1'));
    first.senderDisplayNames.push('Sales');
    expect(openingDraft(null, settingsWith({}))).toMatchObject({ attachments: [], senderDisplayNames: [] });
  });

  it('takes a stored template as it is, the settings only for missing footer fields', () => {
    const template = storedTemplate({ businessName: '', postalAddress: 'Stored', includeComplianceFooter: false, senderDisplayNames: ['A'] });
    const draft = openingDraft(template, settingsWith({ legalBusinessName: 'Acme', postalAddress: 'Settings address' }));
    expect(draft).toMatchObject({ businessName: '', postalAddress: 'Stored', includeComplianceFooter: false, senderDisplayNames: ['A'] });
    expect(draft).not.toHaveProperty('id');
    expect(draft).not.toHaveProperty('mergeTags');
    draft.senderDisplayNames.push('B');
    expect(template.senderDisplayNames).toEqual(['A']);
  });

  it('fills the optional fields an older template lacks', () => {
    const older = storedTemplate() as Partial<CampaignTemplate>;
    for (const field of [
      'senderDisplayNames',
      'appendSenderSignature',
      'deliveryMode',
      'pdfEmailMessage',
      'pdfFileName',
      'purpose',
      'includeComplianceFooter',
      'unsubscribeText',
      'attachments',
      'businessName',
      'postalAddress',
    ] as const) {
      delete older[field];
    }
    const settings = settingsWith({ legalBusinessName: '', postalAddress: 'Settings address' }, 'Acme Co');
    expect(openingDraft(older as CampaignTemplate, settings)).toMatchObject({
      senderDisplayNames: [],
      appendSenderSignature: false,
      deliveryMode: 'email',
      pdfEmailMessage: '',
      pdfFileName: '',
      purpose: 'marketing',
      includeComplianceFooter: true,
      unsubscribeText: 'Unsubscribe from future emails',
      attachments: [],
      businessName: 'Acme Co',
      postalAddress: 'Settings address',
    });
  });
});

describe('detectedDraftTags', () => {
  it('lists the tags of every customer-facing field and the sender names, sorted', () => {
    const draft = templateInput({
      subject: '{{ firstName }}',
      previewText: '{{company|your team}}',
      plainTextContent: '{{firstName}}',
      htmlContent: '<p>{{city}}</p>',
      businessName: '{{Zeta}}',
      postalAddress: '{{country}}',
      unsubscribeText: '{{unsubscribeUrl}}',
      senderDisplayNames: ['{{choose:A|B}}', ''],
      pdfFileName: '{{notCounted}}',
    });
    expect(detectedDraftTags(draft)).toEqual([
      '{{Zeta}}',
      '{{choose:A|B}}',
      '{{city}}',
      '{{company|your team}}',
      '{{country}}',
      '{{firstName}}',
      '{{unsubscribeUrl}}',
    ]);
  });
});

describe('attachments', () => {
  it('replaces a picked path in place and appends new paths in the order picked', () => {
    const current = [file('/a.pdf', 'a1'), file('/b.pdf', 'b1'), file('/c.pdf', 'c1')];
    const merged = mergePickedAttachments(current, [file('/d.pdf', 'd1'), file('/b.pdf', 'b2', 99), file('/e.pdf', 'e1')]);
    expect(merged.map((entry) => [entry.path, entry.id])).toEqual([
      ['/a.pdf', 'a1'],
      ['/b.pdf', 'b2'],
      ['/c.pdf', 'c1'],
      ['/d.pdf', 'd1'],
      ['/e.pdf', 'e1'],
    ]);
    expect(merged[1].size).toBe(99);
    expect(current.map((entry) => entry.id)).toEqual(['a1', 'b1', 'c1']);
  });

  it('keeps one entry when a pick holds the same path twice', () => {
    expect(mergePickedAttachments([], [file('/a.pdf', '1'), file('/a.pdf', '2')]).map((entry) => entry.id)).toEqual(['2']);
  });

  it('removes every entry with the path', () => {
    const list = [file('/a.pdf', '1'), file('/b.pdf', '2'), { ...file('/a.pdf', '3') }];
    expect(removeAttachmentPath(list, '/a.pdf').map((entry) => entry.id)).toEqual(['2']);
  });

  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
    [20971520, '20.0 MB'],
  ])('writes %i bytes as %s', (bytes, expected) => {
    expect(formatAttachmentSize(bytes)).toBe(expected);
  });
});
