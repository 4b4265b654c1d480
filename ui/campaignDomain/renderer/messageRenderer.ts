// The personalised message of one recipient: merge tags filled, the From name drawn from the
// template's pool, preheader, compliance footer and the sender's signature added.
//
// Merge values reach the HTML (the message's and the PDF's) escaped, and the subject and From name
// on one line; plain-text forms carry them as they are. The footer's texts and the signature are
// plain text: their HTML form is escaped whole, as the previews show them.

import {
  DEFAULT_UNSUBSCRIBE_TEXT,
  chooseAlternatives,
  containsBrandName,
  isChooseTagText,
  mergeTagPattern,
  type CampaignTemplate,
} from '../../templateDomain';
import { escapeHtml } from '../../platform/htmlText';
import { lineBreaksToHtml, singleLine } from './htmlText';
import { mergeValues, unsubscribeUrlFor, type MergeContact, type RenderEnvironment } from './mergeValues';
import { cryptoRandomSource, type RandomSource } from './randomSource';
import { isUsableDisplayName, pickSenderNameEntry, usableSenderNamePool } from './senderNamePool';
import { TagFiller, type FilledText } from './tagFilling';

type RequiredTemplateFields = 'subject' | 'plainTextContent';
type OptionalTemplateFields =
  | 'previewText'
  | 'htmlContent'
  | 'deliveryMode'
  | 'pdfEmailMessage'
  | 'pdfFileName'
  | 'includeComplianceFooter'
  | 'businessName'
  | 'postalAddress'
  | 'unsubscribeText'
  | 'appendSenderSignature'
  | 'senderDisplayNames';

export type RenderTemplate = Pick<CampaignTemplate, RequiredTemplateFields> & Partial<Pick<CampaignTemplate, OptionalTemplateFields>>;
export type RenderContact = MergeContact;
export interface RenderSender {
  name: string;
  email: string;
  signature?: string;
}

export interface RenderInput {
  template: RenderTemplate;
  contact: RenderContact;
  sender: RenderSender;
}

export interface RenderedMessage {
  subject: string;
  plainText: string;
  html: string;
  senderName: string;
  deliveryMode: 'email' | 'pdf-attachment';
  pdfEmailMessage: string;
  pdfFileName: string;
  pdfHtml: string;
  unresolvedTags: string[];
  usedMergeTags: string[];
}

export const PREHEADER_STYLE = 'display:none;max-height:0;overflow:hidden;opacity:0;color:transparent;line-height:1px;font-size:1px;';
export const FOOTER_STYLE = 'font-size:12px;color:#6b625f';

// ---- reading the input ------------------------------------------------------------------------

function malformed(what: string): never {
  throw new TypeError(`Cannot render the message: ${what}.`);
}

function objectOf(value: unknown, what: string): Record<string, unknown> {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) malformed(`the ${what} is missing`);
  return value as Record<string, unknown>;
}

function textOf(record: Record<string, unknown>, field: string, what: string): string {
  const value = record[field];
  if (value === undefined || value === null) return '';
  if (typeof value !== 'string') malformed(`the ${what}'s ${field} is not text`);
  return value;
}

function flagOf(record: Record<string, unknown>, field: string): boolean {
  const value = record[field];
  if (value === undefined || value === null) return false;
  if (typeof value !== 'boolean') malformed(`the template's ${field} is not true or false`);
  return value;
}

function namesOf(record: Record<string, unknown>): string[] {
  const value = record.senderDisplayNames;
  if (value === undefined || value === null) return [];
  if (!Array.isArray(value) || value.some((name) => typeof name !== 'string')) malformed("the template's senderDisplayNames is not a list of texts");
  return value as string[];
}

// ---- pieces of the message ----------------------------------------------------------------------

function blank(text: string): boolean {
  return text.trim() === '';
}

// The footer's business name before its tags are filled: the template's, else the sender's name.
// A whole choose tag keeps only its usable alternatives; a name left empty or carrying the
// product's name gives way to the sender's name.
export function footerBusinessName(businessName: string, senderName: string): string {
  let name = businessName.trim() || senderName;
  const whole = name.match(new RegExp(`^${mergeTagPattern().source}$`));
  if (whole && isChooseTagText(whole[1])) {
    const usable = chooseAlternatives(whole[1]).filter(isUsableDisplayName);
    name = usable.length > 0 ? `{{choose:${usable.join('|')}}}` : '';
  }
  return name === '' || containsBrandName(name) ? senderName : name;
}

function withPreheader(html: string, preheader: FilledText): string {
  if (html === '' || blank(preheader.text)) return html;
  return `<div style="${PREHEADER_STYLE}">${preheader.html}</div>${html}`;
}

// ---- the renderer -------------------------------------------------------------------------------

export interface MessageRendererOptions {
  random?: RandomSource;
  now?: () => Date;
  randomUuid?: (() => string) | null;
}

function platformUuid(): (() => string) | null {
  const crypto = globalThis.crypto;
  return typeof crypto?.randomUUID === 'function' ? () => crypto.randomUUID() : null;
}

export class MessageRenderer {
  private readonly env: RenderEnvironment;

  constructor(options: MessageRendererOptions = {}) {
    this.env = {
      random: options.random ?? cryptoRandomSource,
      now: options.now ?? (() => new Date()),
      randomUuid: options.randomUuid === undefined ? platformUuid() : options.randomUuid,
    };
  }

  // Keeps no state between calls; throws only on malformed input.
  render(input: RenderInput): RenderedMessage {
    const given = objectOf(input, 'render input');
    const template = objectOf(given.template, 'template');
    const contactRecord = objectOf(given.contact, 'contact');
    const senderRecord = objectOf(given.sender, 'sender');

    const contact: RenderContact = {
      firstName: textOf(contactRecord, 'firstName', 'contact'),
      lastName: textOf(contactRecord, 'lastName', 'contact'),
      email: textOf(contactRecord, 'email', 'contact'),
      company: textOf(contactRecord, 'company', 'contact'),
      jobTitle: textOf(contactRecord, 'jobTitle', 'contact'),
      city: textOf(contactRecord, 'city', 'contact'),
      country: textOf(contactRecord, 'country', 'contact'),
    };
    const sender = {
      name: textOf(senderRecord, 'name', 'sender'),
      email: textOf(senderRecord, 'email', 'sender'),
      signature: textOf(senderRecord, 'signature', 'sender'),
    };
    const field = (name: string) => textOf(template, name, 'template');

    // 1. Values, with the sender's own name until the From name is chosen.
    let senderName = sender.name;
    const filler = new TagFiller(mergeValues(contact, sender, () => senderName, this.env), this.env.random);

    // 2. From name.
    const entry = pickSenderNameEntry(usableSenderNamePool(namesOf(template)), sender.email, contact.email);
    if (entry !== null) {
      senderName = entry;
      const filled = filler.fill(entry).text;
      senderName = blank(filled) ? sender.name : filled;
    }
    senderName = singleLine(senderName);

    // 3. Subject and preheader.
    const subject = singleLine(filler.fill(field('subject')).text);
    const preheader = filler.fill(field('previewText'));

    // 4., 5. Body by delivery mode.
    const deliveryMode = template.deliveryMode === 'pdf-attachment' ? 'pdf-attachment' : 'email';
    const htmlSource = field('htmlContent');
    let plainText: string;
    let html = '';
    let pdfEmailMessage = '';
    let pdfFileName = '';
    let pdfHtml = '';
    if (deliveryMode === 'pdf-attachment') {
      pdfEmailMessage = filler.fill(field('pdfEmailMessage').trim() || field('plainTextContent')).text;
      pdfFileName = filler.fill(field('pdfFileName').trim() || 'document.pdf').text;
      plainText = pdfEmailMessage;
      if (!blank(htmlSource)) pdfHtml = filler.fill(htmlSource).html;
    } else {
      plainText = filler.fill(field('plainTextContent')).text;
      if (!blank(htmlSource)) html = filler.fill(htmlSource).html;
    }

    // 6. Preheader before the message's HTML (never the PDF's).
    html = withPreheader(html, preheader);

    // 7. Compliance footer.
    if (flagOf(template, 'includeComplianceFooter')) {
      // The footer's texts are plain text, as the previews show them: escaped whole in the HTML.
      const businessName = filler.fill(footerBusinessName(field('businessName'), sender.name), true);
      const postalAddress = filler.fill(field('postalAddress').trim(), true);
      const unsubscribeText = filler.fill(field('unsubscribeText').trim() || DEFAULT_UNSUBSCRIBE_TEXT, true);
      const hasAddress = !blank(postalAddress.text);

      const lines = ['\u2014', businessName.text];
      if (hasAddress) lines.push(postalAddress.text);
      lines.push(`${unsubscribeText.text}: ${sender.email}`);
      plainText = `${plainText}\n\n${lines.join('\n')}`;

      const addressHtml = hasAddress ? `<br>${lineBreaksToHtml(postalAddress.html)}` : '';
      const footerHtml =
        `<hr><p style="${FOOTER_STYLE}">${businessName.html}${addressHtml}<br>` +
        `<a href="${escapeHtml(unsubscribeUrlFor(sender.email))}">${unsubscribeText.html}</a></p>`;
      if (html !== '') html += footerHtml;
      if (pdfHtml !== '') pdfHtml += footerHtml;
    }

    // 8. Signature, after the footer.
    if (flagOf(template, 'appendSenderSignature') && !blank(sender.signature)) {
      // The signature is plain text from the account form, escaped whole like the footer.
      const signature = filler.fill(sender.signature, true);
      plainText = `${plainText}\n\n${signature.text}`;
      const signatureHtml = `<br><br>${lineBreaksToHtml(signature.html)}`;
      if (html !== '') html += signatureHtml;
      if (pdfHtml !== '') pdfHtml += signatureHtml;
    }

    // 9.
    return {
      subject,
      plainText,
      html,
      senderName,
      deliveryMode,
      pdfEmailMessage,
      pdfFileName,
      pdfHtml,
      unresolvedTags: [...filler.unresolved].sort(),
      usedMergeTags: [...filler.used].sort(),
    };
  }
}

// The renderer of real sends: the platform's cryptographic random source and clock.
export const messageRenderer = new MessageRenderer();

export function renderMessage(input: RenderInput): RenderedMessage {
  return messageRenderer.render(input);
}
