// What the export centre and the test message produce: the EML message, the ZIP bundle, and the
// mailto address of a test message.

import type { BuilderMessageFields } from './builderTypes';
import { writeStoredZip } from '../../platform/zip';

export const HTML_FILE = { name: 'velmora-email.html', type: 'text/html;charset=utf-8' } as const;
export const EML_FILE = { name: 'velmora-email.eml', type: 'message/rfc822' } as const;
export const ZIP_FILE = { name: 'velmora-email-bundle.zip', type: 'application/zip' } as const;

type MessageFields = Pick<BuilderMessageFields, 'subject' | 'previewText' | 'plainTextContent' | 'businessName' | 'postalAddress' | 'unsubscribeText'>;

// A multipart/alternative message with the plain text and the HTML. The subject is written as it
// is, but on one line: a line break in it would start a header of its own.
export function buildEmlMessage(html: string, fields: Pick<BuilderMessageFields, 'subject' | 'plainTextContent'>, now: number = Date.now()): string {
  const boundary = `velmora-${now}`;
  const subject = fields.subject.replace(/[\r\n]+/g, ' ');
  return [
    `Subject: ${subject || 'Velmora email preview'}`,
    'MIME-Version: 1.0',
    `Content-Type: multipart/alternative; boundary="${boundary}"`,
    '',
    `--${boundary}`,
    'Content-Type: text/plain; charset=UTF-8',
    '',
    fields.plainTextContent || 'This email contains an HTML message.',
    `--${boundary}`,
    'Content-Type: text/html; charset=UTF-8',
    '',
    html,
    `--${boundary}--`,
  ].join('\r\n');
}

export function bundleTemplateJson(html: string, fields: MessageFields): string {
  return JSON.stringify(
    {
      subject: fields.subject,
      previewText: fields.previewText,
      plainTextContent: fields.plainTextContent,
      htmlContent: html,
      businessName: fields.businessName,
      postalAddress: fields.postalAddress,
      unsubscribeText: fields.unsubscribeText,
    },
    null,
    2,
  );
}

export function buildExportBundle(html: string, fields: MessageFields): Uint8Array {
  const encoder = new TextEncoder();
  return writeStoredZip([
    { name: 'email.html', data: encoder.encode(html) },
    { name: 'email.txt', data: encoder.encode(fields.plainTextContent) },
    { name: 'template.json', data: encoder.encode(bundleTemplateJson(html, fields)) },
  ], { utf8NameFlag: false });
}

export const TEST_MESSAGES = {
  invalidRecipient: 'Enter a valid test recipient.',
  opened: 'Opened your default mail app with the test message prepared.',
  copied: 'HTML copied to clipboard.',
  copyBlocked: 'Clipboard access was blocked by the system.',
} as const;

export function isTestRecipient(value: string): boolean {
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(value.trim());
}

// mailto:<recipient>?subject=…&body=…, every part URL-encoded; null for an invalid recipient.
export function testMailtoLink(recipient: string, subject: string, plainText: string, bodyText: string): string | null {
  const to = recipient.trim();
  if (!isTestRecipient(to)) return null;
  const body = plainText || bodyText || 'Velmora email test';
  return `mailto:${encodeURIComponent(to)}?subject=${encodeURIComponent(subject || 'Velmora test email')}&body=${encodeURIComponent(body)}`;
}
