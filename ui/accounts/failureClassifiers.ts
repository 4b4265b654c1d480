// Sorts a failure text into a send error class, which tells the campaign engine whether to drop
// a sender for the run ("authentication", "rate-limit"), stop trying other senders for a
// recipient ("recipient"), or go on. Each classifier lower-cases the text and tests the classes
// in a fixed order; the first class with a hit wins, and no hit is "provider".
//
// Most markers are plain substrings. A few would also hit inside ordinary words or longer
// numbers and are matched more narrowly:
//   - status codes only as a number of their own ("550" in "550 5.1.1", not in "15500 bytes");
//   - "rate" only as a word of its own, also as "rates", "rated" or "rate-limited" (not in
//     "Corporate", "generate", "accurate");
//   - "quota" not in "quotation";
//   - "invalid to" only as the words "invalid to" (Gmail's "Invalid To header", not "invalid token").
// The SMTP network class also knows the words in which the core reports a server it could not
// reach at all ("Couldn't connect to server", "Failed to connect to …", "Could not resolve host"),
// which name no "connection".

import type { SendErrorType } from './types';

type Marker = string | RegExp;
type FailureTable = ReadonlyArray<readonly [Exclude<SendErrorType, 'provider'>, readonly Marker[]]>;

const statusCode = (code: string) => new RegExp(`(?<!\\d)${code}(?!\\d)`);
const rateWord = /\brate(?:s|d|limit\w*)?\b/;
const rateLimitWords = /\brate limit/;
const quota = /quota(?!tion)/;

function hit(text: string, marker: Marker): boolean {
  return typeof marker === 'string' ? text.includes(marker) : marker.test(text);
}

function classify(table: FailureTable, failure: string): SendErrorType {
  const text = (typeof failure === 'string' ? failure : '').toLowerCase();
  for (const [kind, markers] of table) {
    if (markers.some((marker) => hit(text, marker))) return kind;
  }
  return 'provider';
}

const smtpFailureTable: FailureTable = [
  ['authentication', [statusCode('535'), 'authentication', 'credential', 'username and password']],
  ['rate-limit', [rateWord, quota, 'too many']],
  ['recipient', ['recipient', 'mailbox', statusCode('550')]],
  ['network', ['network', 'timed out', 'timeout', 'connection', "couldn't connect", 'failed to connect', 'resolve host']],
];

const gmailApiFailureTable: FailureTable = [
  ['authentication', [statusCode('401'), 'invalid_grant', 'unauthorized', 'oauth', 'reauthor', 'credential']],
  ['rate-limit', [statusCode('429'), quota, rateLimitWords, 'too many']],
  ['recipient', ['recipient', /invalid to\b/]],
  ['network', ['network', 'timeout', 'connection']],
];

const microsoftGraphFailureTable: FailureTable = [
  ['authentication', [statusCode('401'), 'invalid_grant', 'unauthorized', 'reauthor', 'credential', 'token']],
  ['rate-limit', [statusCode('429'), 'throttl', rateLimitWords, quota]],
  ['recipient', ['recipient', 'invalid address', 'mailbox']],
  ['network', ['network', 'timeout', 'connection']],
];

const zohoMailFailureTable: FailureTable = [
  ['authentication', [statusCode('401'), 'invalid_code', 'invalid_client', 'invalid_grant', 'oauth', 'credential', 'token']],
  ['rate-limit', [statusCode('429'), rateWord, quota, 'too many']],
  ['recipient', ['recipient', 'toaddress', 'mailbox']],
  ['network', ['network', 'timeout', 'connection']],
];

export function classifySmtpFailure(failure: string): SendErrorType {
  return classify(smtpFailureTable, failure);
}

export function classifyGmailApiFailure(failure: string): SendErrorType {
  return classify(gmailApiFailureTable, failure);
}

export function classifyMicrosoftGraphFailure(failure: string): SendErrorType {
  return classify(microsoftGraphFailureTable, failure);
}

export function classifyZohoMailFailure(failure: string): SendErrorType {
  return classify(zohoMailFailureTable, failure);
}
