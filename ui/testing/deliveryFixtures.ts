// Small builders for delivery tests.

import type { SenderAccount } from '../senders';
import { changeRecord, createRecord } from '../delivery/deliveryRecords';
import type { DeliveryRecord, MailboxBounceEvent, MailboxReplyEvent, RenderedDeliveryContent, SenderProviderInfo } from '../delivery/deliveryTypes';

export const T0 = new Date('2025-03-01T10:00:00.000Z');

export function at(seconds: number): Date {
  return new Date(T0.getTime() + seconds * 1000);
}

export const providerA: SenderProviderInfo = {
  providerId: 'gmail',
  providerLabel: 'Gmail SMTP',
  transport: 'smtp',
  authentication: 'password',
  senderAccountId: 'account-a',
  senderName: 'Sender A',
  senderEmail: 'a@sender.io',
};

export const providerB: SenderProviderInfo = {
  providerId: 'outlook',
  providerLabel: 'Microsoft Graph API',
  transport: 'api',
  authentication: 'oauth',
  senderAccountId: 'account-b',
  senderName: 'Sender B',
  senderEmail: 'b@sender.io',
};

let counter = 0;

// A record of `campaignId` for `email` with the given fields laid over a new record.
export function record(campaignId: string, email: string, fields: Partial<Record<keyof DeliveryRecord, unknown>> = {}): DeliveryRecord {
  counter += 1;
  const base = createRecord({ campaignId, contact: { id: `contact-${email}`, email, firstName: 'Ann', lastName: 'Lee' } }, T0, `delivery-${counter}-${email}`);
  return Object.keys(fields).length === 0 ? base : changeRecord(base, fields);
}

export function bounceEvent(fields: Partial<MailboxBounceEvent> = {}): MailboxBounceEvent {
  return {
    eventId: 'bounce-1',
    mailboxUid: 7,
    recipientEmail: 'ann@example.com',
    bounceType: 'hard',
    category: 'recipient-not-found',
    diagnostic: '550 5.1.1 User unknown',
    subject: 'Undelivered Mail Returned to Sender',
    messageId: null,
    ...fields,
  };
}

export function replyEvent(fields: Partial<MailboxReplyEvent> = {}): MailboxReplyEvent {
  return {
    eventId: 'reply-1',
    mailboxUid: 9,
    senderEmail: 'ann@example.com',
    senderName: 'Ann Lee',
    replyType: 'human',
    subject: ' Re: Hello ',
    preview: ' Thanks, interested. ',
    receivedAt: 'Sat, 01 Mar 2025 12:30:00 +0000',
    messageId: '<r1@example.com>',
    inReplyTo: null,
    references: null,
    ...fields,
  };
}

export function senderAccount(fields: Partial<SenderAccount> = {}): SenderAccount {
  return {
    id: 'account-1',
    name: 'Sales',
    email: 'sales@example.com',
    provider: 'smtp',
    status: 'connected',
    connectionMethod: 'smtp',
    dailyLimit: 100,
    sentToday: 0,
    smtpEnabled: true,
    imapEnabled: false,
    warmupEnabled: false,
    smtpVerified: true,
    imapVerified: false,
    oauthConnected: false,
    oauthScopes: [],
    signature: '',
    color: '#000000',
    createdAt: T0.toISOString(),
    updatedAt: T0.toISOString(),
    ...fields,
  };
}

// ---- personalised messages the size of real ones ------------------------------------------------

const WORDS = (
  'account action advice agenda analysis annual answer approach area article audience balance basis benefit budget ' +
  'business campaign capacity care case change channel choice client coffee colleague community company concern ' +
  'conference content context contract control cost course customer data deadline decision delivery demand design ' +
  'detail development difference direction discussion document effort email energy event example experience expert ' +
  'feature feedback field figure focus forecast future goal growth guide habit history idea impact improvement ' +
  'industry insight interest invitation issue journey knowledge launch leader lesson level list market meeting member ' +
  'message method metric minute model moment month network number offer office opinion option order outcome owner ' +
  'partner pattern payment people period picture plan platform point policy position practice price priority problem ' +
  'process product program progress project proposal quality question rate reader reason record region release report ' +
  'request research resource response result review risk role routine sample schedule season section sector service ' +
  'session share signal skill solution source speaker staff stage standard step story strategy strength structure ' +
  'study subject success summary supply support system table target task team technology term test theme thing time ' +
  'tool topic total track training trend trial update user value version view vision volume webinar week window work ' +
  'we our you your they will can should would could help build improve review share measure plan deliver explore ' +
  'discover join bring make keep grow start finish compare choose prepare follow ask learn see meet the a an and or ' +
  'but for with from into over about after before during between across new clear simple better quarterly practical ' +
  'useful early careful quick steady strong common local global several many most every each this that these those'
).split(' ');

// Paragraph text shared by every message (a fixed sequence of words, so that one message repeats
// itself little while messages of the campaign repeat each other).
const PARAGRAPHS: string[] = (() => {
  let seed = 20250301;
  const next = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  return Array.from({ length: 22 }, () => {
    const words = Array.from({ length: 52 }, () => WORDS[Math.floor(next() * WORDS.length)]);
    const text = words.join(' ');
    return `${text[0].toUpperCase()}${text.slice(1)}.`;
  });
})();

const FIRST_NAMES = ['Aarav', 'Maya', 'Liam', 'Sofia', 'Noah', 'Priya', 'Lucas', 'Amelia', 'Ravi', 'Elena', 'Zoë', 'Jürgen'];
const LAST_NAMES = ['Sharma', 'Fernandes', 'Okafor', 'Lindqvist', 'Tanaka', 'Martínez', 'Kowalski', 'Nguyen', 'Mehta', 'Dubois'];
const COMPANIES = ['Northwind Traders', 'Acme Logistics', 'Blue Harbor Health', 'Summit Analytics', 'Greenleaf Foods'];
const CITIES = ['Pune', 'Berlin', 'Recife', 'Osaka', 'Toronto', 'Lyon'];

// The recipient of message `index`: the values merged into it.
export function personalisedContact(index: number) {
  const firstName = FIRST_NAMES[index % FIRST_NAMES.length];
  const lastName = LAST_NAMES[Math.floor(index / FIRST_NAMES.length) % LAST_NAMES.length];
  return {
    id: `contact-${index}`,
    email: `${firstName}.${lastName}.${index}@example.com`.toLowerCase(),
    firstName,
    lastName,
    company: COMPANIES[index % COMPANIES.length],
    city: CITIES[index % CITIES.length],
  };
}

// The rendered message of recipient `index`, as the renderer makes it from one template: about
// 10 KB of HTML and 3 KB of plain text, differing between recipients only in the merge values.
export function personalisedContent(index: number): RenderedDeliveryContent {
  const { firstName, lastName, company, city, email } = personalisedContact(index);
  const token = ((index + 1) * 2654435761 % 4294967296).toString(36);
  const style = 'margin:0 0 16px;font-family:Arial,Helvetica,sans-serif;font-size:15px;line-height:1.6;color:#1f2937';
  const html = [
    `<!doctype html><html><head><meta charset="utf-8"><title>Spring update for ${firstName}</title></head>`,
    '<body style="margin:0;background:#f3f4f6"><table role="presentation" width="100%" cellpadding="0" cellspacing="0"><tr><td align="center" style="padding:24px">',
    `<h1 style="font-family:Arial,Helvetica,sans-serif;font-size:24px;color:#111827">Hello ${firstName} ${lastName},</h1>`,
    ...PARAGRAPHS.map((text, number) =>
      number === 2
        ? `<p style="${style}">For the team at ${company} in ${city}: ${text}</p>`
        : number === 9
          ? `<p style="${style}">${firstName}, ${text}</p>`
          : `<p style="${style}">${text}</p>`,
    ),
    `<p style="font-size:12px;color:#6b7280">Sent to ${email} · <a href="https://example.com/unsubscribe?t=${token}">Unsubscribe</a></p>`,
    '</td></tr></table></body></html>',
  ].join('');
  const plainText = [`Hello ${firstName} ${lastName},`, `For the team at ${company} in ${city}:`, ...PARAGRAPHS.slice(0, 6), `Unsubscribe: https://example.com/unsubscribe?t=${token}`].join('\n\n');
  return {
    subject: `Spring update for ${firstName} at ${company}`,
    plainText,
    html,
    senderName: 'Velmora Team',
    deliveryMode: 'email',
    pdfEmailMessage: '',
    pdfFileName: '',
    pdfHtml: '',
    unresolvedTags: [],
    usedMergeTags: ['city', 'company', 'email', 'firstName', 'lastName'],
  };
}
