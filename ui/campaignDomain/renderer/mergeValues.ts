// The values of the merge fields for one recipient. Every occurrence of a tag asks again, so
// generated values differ between occurrences, even within one message.

import { drawIndex, randomCapitals, randomSixDigits, randomSmallLetters, type RandomSource } from './randomSource';

export interface RenderEnvironment {
  random: RandomSource;
  now: () => Date;
  // A version-4 UUID from the platform, or null where it has none.
  randomUuid: (() => string) | null;
}

export interface MergeContact {
  firstName?: string;
  lastName?: string;
  email: string;
  company?: string;
  jobTitle?: string;
  city?: string;
  country?: string;
}

export interface MergeSender {
  name: string;
  email: string;
}

export const EMOJIS: readonly string[] = ['\u2728', '\u{1F4A1}', '\u{1F4E9}', '\u{1F680}', '\u2705', '\u{1F44B}', '\u{1F4CC}', '\u{1F31F}'];
export const GREETINGS: readonly string[] = ['Hello', 'Hi', 'Good day', 'Greetings'];

export function unsubscribeUrlFor(senderEmail: string): string {
  return `mailto:${senderEmail}?subject=Unsubscribe`;
}

function fallbackUuid(env: RenderEnvironment): string {
  return `${env.now().getTime().toString(16)}-${randomSmallLetters(env.random, 8)}-${randomSixDigits(env.random)}`;
}

// A recipient's values by field name; `get` gives what fills the field (asked again at each use).
export interface MergeValues {
  get(name: string): (() => string) | undefined;
  keys(): IterableIterator<string>;
}

// The design studio's personalization tokens ({{first_name}}, …) name the same fields in its own
// spelling; a studio design sent as a campaign is filled from them.
export const STUDIO_TOKEN_FIELDS: Readonly<Record<string, string>> = {
  first_name: 'firstName',
  last_name: 'lastName',
  job_title: 'jobTitle',
  unsubscribe_url: 'unsubscribeUrl',
};

interface Recipient {
  contact: MergeContact;
  sender: MergeSender;
  senderName: () => string;
  env: RenderEnvironment;
}

// One table for every recipient: a recipient's values are this table read with its own data, so
// a message costs nothing for the fields its template does not use.
const FIELDS = new Map<string, (recipient: Recipient) => string>([
  ['firstName', ({ contact }) => contact.firstName ?? ''],
  ['lastName', ({ contact }) => contact.lastName ?? ''],
  ['email', ({ contact }) => contact.email ?? ''],
  ['company', ({ contact }) => contact.company ?? ''],
  ['jobTitle', ({ contact }) => contact.jobTitle ?? ''],
  ['city', ({ contact }) => contact.city ?? ''],
  ['country', ({ contact }) => contact.country ?? ''],
  ['fullName', ({ contact }) => `${contact.firstName ?? ''} ${contact.lastName ?? ''}`.trim()],
  ['senderName', ({ senderName }) => senderName()],
  ['senderEmail', ({ sender }) => sender.email],
  ['unsubscribeUrl', ({ sender }) => unsubscribeUrlFor(sender.email)],
  ['date', ({ env }) => env.now().toLocaleDateString()],
  ['time', ({ env }) => env.now().toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' })],
  ['uuid', ({ env }) => env.randomUuid?.() ?? fallbackUuid(env)],
  ['referenceId', ({ env }) => `VL-${env.now().getTime().toString(36).toUpperCase()}-${randomCapitals(env.random, 5)}`],
  ['randomNumber', ({ env }) => String(randomSixDigits(env.random))],
  ['randomLetters', ({ env }) => randomCapitals(env.random, 8)],
  ['emoji', ({ env }) => EMOJIS[drawIndex(env.random, EMOJIS.length)]],
  ['greeting', ({ env }) => GREETINGS[drawIndex(env.random, GREETINGS.length)]],
]);
for (const [token, field] of Object.entries(STUDIO_TOKEN_FIELDS)) FIELDS.set(token, FIELDS.get(field)!);

// `senderName` reads the From name as it stands when the tag is met.
export function mergeValues(contact: MergeContact, sender: MergeSender, senderName: () => string, env: RenderEnvironment): MergeValues {
  const recipient: Recipient = { contact, sender, senderName, env };
  return {
    get(name) {
      const value = FIELDS.get(name);
      return value && (() => value(recipient));
    },
    keys: () => FIELDS.keys(),
  };
}
