import { describe, expect, it } from 'vitest';
import { templateInput } from '../../testing/templateFixtures';
import type { CampaignTemplateInput } from '../../templateDomain/types';
import { EDITOR_MESSAGES, checkTemplateDraft, prepareTemplateSubmission, submittedSenderNames } from './draftChecks';

const htmlPdfDraft: Partial<CampaignTemplateInput> = {
  format: 'html',
  htmlContent: '<p>Hi {{firstName}}</p>',
  deliveryMode: 'pdf-attachment',
  pdfEmailMessage: 'Your proposal is attached.',
  pdfFileName: 'Proposal-{{firstName}}.pdf',
};

describe('checkTemplateDraft', () => {
  it.each<[string, Partial<CampaignTemplateInput>, string | null]>([
    ['a complete plain-text draft', {}, null],
    ['a complete PDF draft', htmlPdfDraft, null],
    ['a blank name', { name: '  \n' }, EDITOR_MESSAGES.nameRequired],
    ['a blank subject', { subject: ' ' }, EDITOR_MESSAGES.subjectRequired],
    ['a blank plain text, even for HTML', { format: 'html', htmlContent: '<p>x</p>', plainTextContent: '\t' }, EDITOR_MESSAGES.plainTextRequired],
    ['the brand in the subject', { subject: 'News from velmora' }, EDITOR_MESSAGES.brandInContent],
    ['the brand in the preview text', { previewText: 'VELMORA!' }, EDITOR_MESSAGES.brandInContent],
    ['the brand in the HTML of a plain-text draft', { htmlContent: '<b>Velmora</b>' }, EDITOR_MESSAGES.brandInContent],
    ['the brand in the business name', { businessName: 'Velmora Ltd' }, EDITOR_MESSAGES.brandInContent],
    ['the brand in the postal address', { postalAddress: '1 Velmora Road' }, EDITOR_MESSAGES.brandInContent],
    ['the brand in the unsubscribe label', { unsubscribeText: 'Leave velmora' }, EDITOR_MESSAGES.brandInContent],
    ['the brand as a sender name', { senderDisplayNames: ['Sales', ' velmora '] }, EDITOR_MESSAGES.brandInContent],
    ['the brand inside a longer word', { subject: 'Velmorasoft news', businessName: 'MyVelmora' }, null],
    ['an HTML draft without HTML', { format: 'html', htmlContent: '   ' }, EDITOR_MESSAGES.htmlRequired],
    ['PDF delivery switched back to plain text', { ...htmlPdfDraft, format: 'plain-text' }, EDITOR_MESSAGES.pdfNeedsHtml],
    ['PDF delivery without its message', { ...htmlPdfDraft, pdfEmailMessage: ' ' }, EDITOR_MESSAGES.pdfMessageRequired],
    ['PDF delivery without a file name', { ...htmlPdfDraft, pdfFileName: '' }, EDITOR_MESSAGES.pdfFileNameRequired],
    ['a ready draft with the footer on and no address (the store checks that)', { status: 'ready', includeComplianceFooter: true }, null],
  ])('%s', (_case, overrides, expected) => {
    expect(checkTemplateDraft(templateInput(overrides))).toBe(expected);
  });

  it('reports only the first failing check, in the order of the table', () => {
    expect(checkTemplateDraft(templateInput({ name: '', subject: '', plainTextContent: '' }))).toBe(EDITOR_MESSAGES.nameRequired);
    expect(checkTemplateDraft(templateInput({ subject: 'Velmora', format: 'html', htmlContent: '' }))).toBe(EDITOR_MESSAGES.brandInContent);
    expect(
      checkTemplateDraft(templateInput({ format: 'plain-text', deliveryMode: 'pdf-attachment', pdfEmailMessage: '', pdfFileName: '' })),
    ).toBe(EDITOR_MESSAGES.pdfNeedsHtml);
  });
});

describe('prepareTemplateSubmission', () => {
  it('trims the texts, cleans the sender pool and keeps the choices as they are', () => {
    const attachment = { id: 'a-1', name: 'deck.pdf', path: '/tmp/deck.pdf', size: 2048, contentType: 'application/pdf' };
    const draft = templateInput({
      name: '  Welcome  ',
      subject: ' Hi {{firstName}} ',
      plainTextContent: '\nBody\n',
      htmlContent: '  <p>x</p>\n',
      previewText: ' Preview ',
      pdfEmailMessage: ' Message ',
      pdfFileName: ' File.pdf ',
      category: ' Sales ',
      businessName: ' Acme ',
      postalAddress: '\n1 Main St\nAustin\n',
      unsubscribeText: ' Leave ',
      senderDisplayNames: ['  Sales  ', '', 'From Names', 'SENDER NAME POOL', 'Support', '  '],
      attachments: [attachment],
      format: 'html',
      status: 'ready',
      appendSenderSignature: true,
      deliveryMode: 'pdf-attachment',
      purpose: 'newsletter',
      includeComplianceFooter: true,
    });
    const prepared = prepareTemplateSubmission(draft);
    expect(prepared).toEqual({
      ...draft,
      name: 'Welcome',
      subject: 'Hi {{firstName}}',
      plainTextContent: 'Body',
      htmlContent: '<p>x</p>',
      previewText: 'Preview',
      pdfEmailMessage: 'Message',
      pdfFileName: 'File.pdf',
      category: 'Sales',
      businessName: 'Acme',
      postalAddress: '1 Main St\nAustin',
      unsubscribeText: 'Leave',
      senderDisplayNames: ['Sales', 'Support'],
    });
    // The attachment records are copies: the submitted input shares nothing with the draft.
    expect(prepared.attachments[0]).toEqual(attachment);
    expect(prepared.attachments[0]).not.toBe(attachment);
  });

  it.each([
    [['From Names', 'from names', ' Sender Names ', 'from name pool', 'Sender Name Pool'], []],
    [['Sender name pool A', 'Names'], ['Sender name pool A', 'Names']],
    [['', ' ', '\t'], []],
  ])('drops pool labels and empty lines from %j', (names, expected) => {
    expect(submittedSenderNames(names)).toEqual(expected);
  });
});
