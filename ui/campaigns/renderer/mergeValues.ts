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

export type MergeValues = ReadonlyMap<string, () => string>;

// The design studio's personalization tokens ({{first_name}}, …) name the same fields in its own
// spelling; a studio design sent as a campaign is filled from them.
export const STUDIO_TOKEN_FIELDS: Readonly<Record<string, string>> = {
  first_name: 'firstName',
  last_name: 'lastName',
  job_title: 'jobTitle',
  unsubscribe_url: 'unsubscribeUrl',
};

// `senderName` reads the From name as it stands when the tag is met.
export function mergeValues(contact: MergeContact, sender: MergeSender, senderName: () => string, env: RenderEnvironment): MergeValues {
  const values = ownMergeValues(contact, sender, senderName, env);
  for (const [token, field] of Object.entries(STUDIO_TOKEN_FIELDS)) values.set(token, values.get(field)!);
  return values;
}

function ownMergeValues(contact: MergeContact, sender: MergeSender, senderName: () => string, env: RenderEnvironment): Map<string, () => string> {
  const field = (value: string | undefined) => () => value ?? '';
  // Filled entry by entry: a map built from a list of pairs walks the list through its iterator,
  // which costs more than the rest of a recipient's rendering.
  const values = new Map<string, () => string>();
  values.set('firstName', field(contact.firstName));
  values.set('lastName', field(contact.lastName));
  values.set('email', field(contact.email));
  values.set('company', field(contact.company));
  values.set('jobTitle', field(contact.jobTitle));
  values.set('city', field(contact.city));
  values.set('country', field(contact.country));
  values.set('fullName', () => `${contact.firstName ?? ''} ${contact.lastName ?? ''}`.trim());
  values.set('senderName', senderName);
  values.set('senderEmail', () => sender.email);
  values.set('unsubscribeUrl', () => unsubscribeUrlFor(sender.email));
  values.set('date', () => env.now().toLocaleDateString());
  values.set('time', () => env.now().toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' }));
  values.set('uuid', () => env.randomUuid?.() ?? fallbackUuid(env));
  values.set('referenceId', () => `VL-${env.now().getTime().toString(36).toUpperCase()}-${randomCapitals(env.random, 5)}`);
  values.set('randomNumber', () => String(randomSixDigits(env.random)));
  values.set('randomLetters', () => randomCapitals(env.random, 8));
  values.set('emoji', () => EMOJIS[drawIndex(env.random, EMOJIS.length)]);
  values.set('greeting', () => GREETINGS[drawIndex(env.random, GREETINGS.length)]);
  return values;
}
