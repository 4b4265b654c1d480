import { describe, expect, it } from 'vitest';
import { mergeTagPreviewValues, previewSampleData } from './mergeFields';
import { storedTemplate, templateInput } from '../testing/templateFixtures';
import { renderEditorPreview, renderTemplatePreview, templatePreviewValues } from './previewContent';
import { PREVIEW_FRAME_SANDBOX, sandboxedPreviewDocument } from '../kit/sandboxDocument';

const now = new Date('2026-08-14T15:45:00Z');
const editorValues = mergeTagPreviewValues(now);
const pageValues = templatePreviewValues(now);
const senderUnsubscribe = `mailto:${previewSampleData.senderEmail}?subject=Unsubscribe`;

describe('the editor preview', () => {
  it('fills every text with the sample values and leaves the footer off when it is off', () => {
    const preview = renderEditorPreview(
      templateInput({
        subject: 'Hi {{firstName|there}}',
        previewText: '{{jobTitle}} at {{company}}',
        plainTextContent: '{{greeting}} {{fullName}}',
        htmlContent: '<p>{{choose:One|Two}} {{unknown|fallback}}</p>',
        includeComplianceFooter: false,
      }),
      editorValues,
    );
    expect(preview).toEqual({
      subject: 'Hi Alice',
      previewText: 'IT Manager at Acme Support',
      plainBody: 'Hello Alice Johnson',
      plainText: 'Hello Alice Johnson',
      htmlBody: '<p>One fallback</p>',
      html: '<p>One fallback</p>',
    });
  });

  it('adds the filled footer, with fallbacks for empty footer fields', () => {
    const filled = renderEditorPreview(
      templateInput({
        plainTextContent: 'Body',
        htmlContent: '<p>Body</p>',
        includeComplianceFooter: true,
        businessName: '{{company}}',
        postalAddress: '1 Main St\n{{city}}',
        unsubscribeText: 'Leave {{senderName}}',
      }),
      editorValues,
    );
    expect(filled.plainText).toBe(`Body\n\n\u2014\nAcme Support\n1 Main St\nAustin\nLeave Customer Success: ${senderUnsubscribe}`);
    expect(filled.html).toBe(
      '<p>Body</p><hr><p style="font-size:12px;color:#6b625f">Acme Support<br>1 Main St<br>Austin<br>' +
        `<a href="${senderUnsubscribe}">Leave Customer Success</a></p>`,
    );

    const empty = renderEditorPreview(
      templateInput({ plainTextContent: 'Body', includeComplianceFooter: true, businessName: ' ', postalAddress: '{{unknown}}', unsubscribeText: '' }),
      editorValues,
    );
    expect(empty.plainText).toBe(`Body\n\n\u2014\nBusiness name\nPostal address\nUnsubscribe: ${senderUnsubscribe}`);
  });

  it('puts the footer texts into the HTML as text', () => {
    const preview = renderEditorPreview(
      templateInput({ htmlContent: '<p>x</p>', includeComplianceFooter: true, businessName: 'A & B <Co>', postalAddress: '"1" Main', unsubscribeText: 'Bye' }),
      editorValues,
    );
    expect(preview.html).toContain('A &amp; B &lt;Co&gt;<br>&quot;1&quot; Main<br>');
  });
});

describe('the Templates page preview', () => {
  it('uses its own reference and unsubscribe address', () => {
    expect(pageValues).toEqual({
      ...editorValues,
      referenceId: 'MSG-482917',
      unsubscribeUrl: 'mailto:unsubscribe@example.com?subject=Unsubscribe',
    });
  });

  it('adds the footer before filling, so tags in footer fields are filled', () => {
    const preview = renderTemplatePreview(
      storedTemplate({
        subject: 'Ref {{referenceId}}',
        previewText: '',
        plainTextContent: 'Hi {{firstName}}',
        htmlContent: '<p>Hi {{firstName}}</p>',
        format: 'html',
        includeComplianceFooter: true,
        businessName: '{{company|Ours}}',
        postalAddress: '',
        unsubscribeText: '',
        senderDisplayNames: ['', ' Team {{city}} ', 'Other'],
      }),
      pageValues,
    );
    expect(preview).toEqual({
      subject: 'Ref MSG-482917',
      previewText: '',
      plainBody: 'Hi Alice',
      plainText: 'Hi Alice\n\n\u2014\nAcme Support\nPostal address\nUnsubscribe: mailto:unsubscribe@example.com?subject=Unsubscribe',
      htmlBody: '<p>Hi Alice</p>',
      html:
        '<p>Hi Alice</p><hr><p style="font-size:12px;color:#6b625f">Acme Support<br>Postal address<br>' +
        '<a href="mailto:unsubscribe@example.com?subject=Unsubscribe">Unsubscribe</a></p>',
      fromName: 'Team {{city}}',
      fromEmail: previewSampleData.senderEmail,
    });
  });

  it('reads missing texts as empty and names the sender account without a pool', () => {
    const broken = { ...storedTemplate(), subject: undefined, htmlContent: 7, senderDisplayNames: undefined } as unknown as Parameters<
      typeof renderTemplatePreview
    >[0];
    const preview = renderTemplatePreview(broken, pageValues);
    expect(preview.subject).toBe('');
    expect(preview.html).toBe('');
    expect(preview.fromName).toBe('Selected sender account');
  });
});

describe('the sandboxed preview document', () => {
  it('is scriptless: the frame grants only its origin and the document forbids scripts first', () => {
    expect(PREVIEW_FRAME_SANDBOX).toBe('allow-same-origin');
    const document = sandboxedPreviewDocument('<p>Hi</p><script>alert(1)</script>');
    const policyAt = document.indexOf('http-equiv="Content-Security-Policy"');
    expect(policyAt).toBeGreaterThan(0);
    expect(policyAt).toBeLessThan(document.indexOf('<p>Hi</p>'));
    expect(document).toContain("script-src 'none'");
    expect(document).toContain('<body><p>Hi</p><script>alert(1)</script></body>');
  });

  it('parses a complete document given as HTML into one document whose policy still stands first', () => {
    const parsed = new DOMParser().parseFromString(
      sandboxedPreviewDocument('<!doctype html><html lang="fr"><head><title>T</title></head><body style="margin:4px"><p>Hi</p></body></html>'),
      'text/html',
    );
    expect(parsed.head.firstElementChild?.getAttribute('charset')).toBe('utf-8');
    expect(parsed.querySelector('meta[http-equiv="Content-Security-Policy"]')).not.toBeNull();
    expect(parsed.documentElement.getAttribute('lang')).toBe('fr');
    expect(parsed.body.getAttribute('style')).toBe('margin:4px');
    expect(parsed.body.querySelector('p')?.textContent).toBe('Hi');
    expect(parsed.compatMode).toBe('CSS1Compat');
  });
});
