import { describe, expect, it } from 'vitest';
import { containsBrandName } from './brandRules';
import { TEMPLATE_MESSAGES, duplicateName, normalizeTemplateInput, templateMergeTags, validateTemplateInput } from './templateRecords';
import { storedTemplate, templateInput } from '../testing/templateFixtures';
import type { CampaignTemplateInput } from './types';

describe('validateTemplateInput', () => {
  const ready = { status: 'ready', includeComplianceFooter: true, businessName: 'Acme Ltd', postalAddress: '1 Main St' } as const;

  it.each<[string, Partial<CampaignTemplateInput>, string | null]>([
    ['a complete draft passes', {}, null],
    ['a blank name', { name: '  ' }, TEMPLATE_MESSAGES.nameRequired],
    ['a blank subject', { subject: '\n' }, TEMPLATE_MESSAGES.subjectRequired],
    ['a blank plain text', { plainTextContent: ' ' }, TEMPLATE_MESSAGES.plainTextRequired],
    ['the name comes first', { name: '', subject: '', plainTextContent: '' }, TEMPLATE_MESSAGES.nameRequired],
    ['the brand in the subject, lower case', { subject: 'News from velmora' }, TEMPLATE_MESSAGES.brandInContent],
    ['the brand inside a longer word', { subject: 'Velmorama deals', plainTextContent: 'xvelmora' }, null],
    ['the brand before an apostrophe', { previewText: "Velmora's news" }, TEMPLATE_MESSAGES.brandInContent],
    ['the brand in the HTML', { htmlContent: '<p>VELMORA</p>' }, TEMPLATE_MESSAGES.brandInContent],
    ['the brand as a sender name', { senderDisplayNames: ['Sales', 'Team Velmora'] }, TEMPLATE_MESSAGES.brandInContent],
    ['the brand in the name is allowed', { name: 'Velmora onboarding' }, null],
    ['the brand before the compliance rule', { subject: 'velmora', ...ready, postalAddress: '' }, TEMPLATE_MESSAGES.brandInContent],
    ['ready with the footer and no postal address', { ...ready, postalAddress: ' ' }, TEMPLATE_MESSAGES.complianceIdentityRequired],
    ['ready with the footer and no business name', { ...ready, businessName: '' }, TEMPLATE_MESSAGES.complianceIdentityRequired],
    ['a draft with the footer and no postal address', { ...ready, status: 'draft', postalAddress: '' }, null],
    ['ready without the footer needs no address', { ...ready, includeComplianceFooter: false, postalAddress: '' }, null],
    ['ready with the whole footer identity', ready, null],
    ['HTML format without HTML', { format: 'html', htmlContent: ' ' }, TEMPLATE_MESSAGES.htmlRequired],
    ['the compliance rule before the HTML rule', { format: 'html', ...ready, postalAddress: '' }, TEMPLATE_MESSAGES.complianceIdentityRequired],
    ['HTML format with HTML', { format: 'html', htmlContent: '<p>Hi</p>' }, null],
  ])('%s', (_name, overrides, message) => {
    expect(validateTemplateInput(templateInput(overrides))).toBe(message);
  });

  it.each([
    ['Velmora', true],
    ['about velmora.', true],
    ['(VelMora)', true],
    ['Velmora2', false],
    ['Velmora_x', false],
    ['ÉVelmora', false],
    ['velmor a', false],
  ])('whole-word brand check of %j', (text, found) => {
    expect(containsBrandName(text)).toBe(found);
  });
});

describe('normalizeTemplateInput', () => {
  it('trims the texts, cleans the sender names and settles the delivery mode', () => {
    const attachment = { id: 'a1', name: 'a.pdf', path: '/tmp/a.pdf', size: 10, contentType: 'application/pdf' };
    const input = templateInput({
      name: ' Welcome ',
      subject: ' Hi ',
      htmlContent: ' <p>x</p> ',
      category: ' Sales ',
      postalAddress: ' 1 Main St\nTown ',
      senderDisplayNames: ['  Sales  ', 'Sales', '', 'sales', '   '],
      deliveryMode: 'weird' as CampaignTemplateInput['deliveryMode'],
      attachments: [attachment],
    });
    const normalized = normalizeTemplateInput(input);
    expect(normalized).toMatchObject({
      name: 'Welcome',
      subject: 'Hi',
      htmlContent: '<p>x</p>',
      category: 'Sales',
      postalAddress: '1 Main St\nTown',
      senderDisplayNames: ['Sales', 'sales'],
      deliveryMode: 'email',
    });
    expect(normalized.attachments).toEqual([attachment]);
    expect(normalized.attachments[0]).not.toBe(attachment);
    expect(normalizeTemplateInput(templateInput({ deliveryMode: 'pdf-attachment' })).deliveryMode).toBe('pdf-attachment');
  });

  it('lists the tags of every customer-facing text, the sender names included', () => {
    const fields = normalizeTemplateInput(
      templateInput({
        subject: 'Hi {{ firstName }}',
        plainTextContent: 'For {{company|your team}}',
        postalAddress: '{{city}}',
        senderDisplayNames: ['{{senderName}} at Acme'],
        pdfFileName: '{{notListed}}.pdf',
      }),
    );
    expect(templateMergeTags(fields)).toEqual(['{{city}}', '{{company|your team}}', '{{firstName}}', '{{senderName}}']);
  });
});

describe('duplicateName', () => {
  it('adds " Copy", then a counter from 2, ignoring letter case', () => {
    const offer = storedTemplate({ id: 't1', name: 'Offer' });
    expect(duplicateName([offer], 'Offer')).toBe('Offer Copy');
    expect(duplicateName([offer, storedTemplate({ id: 't2', name: 'offer copy ' })], 'Offer')).toBe('Offer Copy 2');
    expect(
      duplicateName([offer, storedTemplate({ id: 't2', name: 'Offer Copy' }), storedTemplate({ id: 't3', name: 'OFFER COPY 2' })], 'Offer'),
    ).toBe('Offer Copy 3');
  });
});
