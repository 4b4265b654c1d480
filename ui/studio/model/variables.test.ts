import { beforeEach, describe, expect, it } from 'vitest';
import { createDefaultStudioDocument } from './blocks';
import { applyPreviewData, readStudioPreviewData, STUDIO_PREVIEW_SAMPLES, writeStudioPreviewData } from './preview';
import { addCustomVariable, contentWithVariable, customVariableToken, deleteCustomVariable, readCustomVariables, studioVariableCatalogue } from './variables';

beforeEach(() => window.localStorage.clear());

describe('custom variables', () => {
  it.each([
    ['Account Manager', '{{account_manager}}'],
    ['  --Deal #2 Size--  ', '{{deal_2_size}}'],
    ['%%%', '{{custom_field}}'],
    ['', '{{custom_field}}'],
  ])('field name %j gets the token %s', (name, token) => {
    expect(customVariableToken(name)).toBe(token);
  });

  it('are stored after the system list and can be deleted', () => {
    let custom = addCustomVariable([], ' Account Manager ', ' Sam ');
    expect(custom[0]).toMatchObject({ label: 'Account Manager', token: '{{account_manager}}', fallback: 'Sam' });
    expect(custom[0].system).toBeUndefined();
    expect(readCustomVariables()).toEqual(custom);
    const catalogue = studioVariableCatalogue();
    expect(catalogue.map((variable) => variable.token)).toEqual([
      '{{first_name}}', '{{last_name}}', '{{email}}', '{{company}}', '{{job_title}}', '{{city}}', '{{unsubscribe_url}}', '{{account_manager}}',
    ]);
    custom = deleteCustomVariable(custom, custom[0].id);
    expect(readCustomVariables()).toEqual([]);
  });

  it.each(['{"a":1}', 'not json', '12'])('reads a stored %s as an empty list', (text) => {
    window.localStorage.setItem('velmora-studio-custom-variables', text);
    expect(readCustomVariables()).toEqual([]);
    expect(window.localStorage.getItem('velmora-studio-custom-variables')).toBe(text);
  });

  it('leaves out stored entries that are not variables', () => {
    window.localStorage.setItem('velmora-studio-custom-variables', JSON.stringify([null, 3, { id: 'custom-1', label: 'Plan', token: '{{plan}}' }, { id: 'x' }]));
    expect(readCustomVariables()).toEqual([{ id: 'custom-1', label: 'Plan', token: '{{plan}}', fallback: '' }]);
  });

  it.each([
    [{ type: 'text', content: 'Hello' }, 'Hello {{first_name}}'],
    [{ type: 'button', content: '' }, '{{first_name}}'],
    [{ type: 'footer' }, '{{first_name}}'],
    [{ type: 'image', content: 'x' }, null],
    [null, null],
  ] as const)('inserting into %o gives %j', (block, content) => {
    expect(contentWithVariable(block as never, '{{first_name}}')).toBe(content);
  });
});

describe('preview data', () => {
  it('replaces tokens, tolerating spaces, and drops unknown ones', () => {
    const document = createDefaultStudioDocument();
    document.settings.subject = 'For {{company}}';
    document.blocks[0].children[2].content = 'Hi {{ first_name }}, {{unknown}}!';
    document.blocks[0].children[0].alt = '{{city}} view';
    const preview = applyPreviewData(document, STUDIO_PREVIEW_SAMPLES);
    expect(preview.blocks[0].children[2].content).toBe('Hi Alex, !');
    expect(preview.blocks[0].children[0].alt).toBe('New York view');
    expect(preview.settings.subject).toBe('For Acme Inc.');
    expect(document.blocks[0].children[2].content).toBe('Hi {{ first_name }}, {{unknown}}!');
  });

  it.each(['{{unsubscribe_url}}', '{{unsubscribeUrl}}', '{{ unsubscribeUrl }}'])('fills the unsubscribe link spelt %j', (tag) => {
    const document = createDefaultStudioDocument();
    document.blocks[1].content = `<a href="${tag}">Unsubscribe</a>`;
    document.blocks[0].children[3].href = tag;
    const preview = applyPreviewData(document, { ...STUDIO_PREVIEW_SAMPLES, unsubscribe_url: 'https://example.com/leave' });
    expect(preview.blocks[1].content).toBe('<a href="https://example.com/leave">Unsubscribe</a>');
    expect(preview.blocks[0].children[3].href).toBe('https://example.com/leave');
  });

  it('lays stored values over the samples and ignores damaged ones', () => {
    window.localStorage.setItem('velmora-studio-preview-data-v1', JSON.stringify({ first_name: 'Priya', extra: 'x' }));
    expect(readStudioPreviewData()).toMatchObject({ first_name: 'Priya', last_name: 'Morgan', extra: 'x' });
    for (const text of ['[1]', 'null', '{oops']) {
      window.localStorage.setItem('velmora-studio-preview-data-v1', text);
      expect(readStudioPreviewData()).toEqual(STUDIO_PREVIEW_SAMPLES);
    }
    writeStudioPreviewData({ ...STUDIO_PREVIEW_SAMPLES, city: 'Pune' });
    expect(readStudioPreviewData().city).toBe('Pune');
  });
});
