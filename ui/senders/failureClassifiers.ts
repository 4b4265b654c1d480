// Sorts a failure text into a send error class, which tells the campaign engine whether to drop
// a sender for the run ("authentication", "rate-limit"), stop trying other senders for a
// recipient ("recipient"), never hand the message to another sender ("unconfirmed"), or go on.
// Each classifier lower-cases the text and tests its rules in a fixed order; the first rule with a
// hit wins, and no hit is "provider".
//
// Ahead of everything: a text saying the message "may have been delivered" (the core's words for a
// hand-over whose answer never came) is "unconfirmed", whatever else it names.
//
// Token refreshes of the provider senders: only a refusal by the token endpoint (a 4xx answer,
// "invalid_grant" and the like) is "authentication". A refresh that got no answer, an unreadable
// one, or a 5xx or 408 answer is "network", and a 429 is "rate-limit" — those texts also hold
// "token" or "oauth", which the authentication rules would otherwise take.
//
// A token endpoint that answered 2xx with a body that cannot be read ("… returned an invalid token
// response") had a hiccup: "network", not a lost sign-in.
//
// SMTP refusals are read by their words and their enhanced status code: a refusal of the sender
// (relaying denied, a sender address rejected, not permitted to send as this sender, MAIL FROM
// refused, a bad sender address 5.1.7/5.1.8, a security or policy refusal 5.7.x) is the sender's
// failure and classed "authentication", so the sender is rested and the recipient is tried with
// another one. "recipient" is kept for refusals of the recipient (5.1.1-5.1.3, 5.1.6, 5.1.10,
// 5.2.1, 5.2.2, the words "recipient", "user unknown", "mailbox unavailable", a refused RCPT),
// and a refusal that names the recipient stays "recipient" whatever its code. The recipient's
// mailbox status codes come before the quota and rate words: a full mailbox (4.2.2 for now, 5.2.2
// for good) is "over quota" in many servers' words, and a rested sender would not fill it less.
// A refusal of the message's content (a 4.7.x or 5.7.x reply that speaks of its content, spam,
// unsolicited mail, a virus or malware) is no fault of the sender either: it is read as
// "recipient" too, so the record fails without resting the sender or handing the same message to
// the next one; the report groups it as content (`isContentRefusal`).
//
// Most markers are plain substrings. A few would also hit inside ordinary words or longer
// numbers and are matched more narrowly:
//   - status codes only as a number of their own ("535" in "535 5.7.8", not in "15350 bytes");
//   - "rate" only as a word of its own, also as "rates", "rated", "rate-limited" or
//     "RATE_LIMIT_EXCEEDED" (not in "Corporate", "generate", "accurate", "separate"), and the
//     joined "ratelimit" ("userRateLimitExceeded");
//   - "quota" not in "quotation";
//   - "invalid to" only as the words "invalid to" (Gmail's "Invalid To header", not "invalid token").
// The SMTP network class also knows the words in which the core reports a server it could not
// reach at all ("Couldn't connect to server", "Failed to connect to …", "Could not resolve host"),
// which name no "connection".

import type { SendErrorType } from './types';

type Marker = string | RegExp | ((text: string) => boolean);
type FailureTable = ReadonlyArray<readonly [SendErrorType, readonly Marker[]]>;

const statusCode = (code: string) => new RegExp(`(?<!\\d)${code}(?!\\d)`);
// "rate" between non-letters: underscores, hyphens, digits and spaces all part words.
const rateWord = /(?<![a-z])rate[sd]?(?![a-z])/;
const rateLimitWords = /(?<![a-z])rate[ _-]?limit|ratelimit/;
const quota = /quota(?!tion)/;

const unconfirmedHandOver: FailureTable[number] = ['unconfirmed', ['may have been delivered']];

// What the token endpoint answered, in the core's refresh texts: "Google rejected the OAuth refresh
// token: HTTP status 400 Bad Request" and "… rejected the OAuth token refresh (HTTP 400): …".
const refreshStatus = (codes: string) =>
  new RegExp(`(?:oauth refresh token: http status|oauth token refresh \\(http) (?:${codes})(?!\\d)`);
const tokenRefreshRules: FailureTable = [
  ['rate-limit', [refreshStatus('429')]],
  ['network', [refreshStatus('408|5\\d\\d')]],
  ['authentication', ['invalid_grant']],
  [
    'network',
    [
      'token refresh network error',
      /could not read (?:microsoft|zoho) token response/,
      // Google's refresh text carries the transport error itself when no status came.
      /google rejected the oauth refresh token: (?!http status)/,
      // A 2xx answer whose body does not parse.
      /returned an invalid (?:refresh-)?token response/,
    ],
  ],
];

// The first SMTP reply with an enhanced status code ("550 5.7.1", "452-4.2.2"): its class, subject
// and detail ("5.7.1").
function enhancedStatus(text: string): string | undefined {
  const match = /(?<!\d)([245])\d\d[ -]([245]\.\d{1,3}\.\d{1,3})(?![\d.])/.exec(text);
  return match?.[2];
}

const recipientStatuses = new Set(['1.1', '1.2', '1.3', '1.6', '1.10', '2.1', '2.2']);

function recipientStatus(text: string): boolean {
  const status = enhancedStatus(text);
  return status !== undefined && recipientStatuses.has(status.slice(2));
}

// A refusal of the message's content: a policy status (4.7.x or 5.7.x) with words of content or
// spam ("spam" as a word of its own: a blocklist such as "spamhaus" names the sender's address).
const contentWords = /content|(?<![a-z])spam(?![a-z])|unsolicited|virus|malware/;

export function isContentRefusal(failure: string): boolean {
  const text = (typeof failure === 'string' ? failure : '').toLowerCase();
  const status = enhancedStatus(text);
  return status !== undefined && status.slice(1, 4) === '.7.' && contentWords.test(text);
}

// Permanent refusals of the sender: a bad sender address (5.1.7, 5.1.8) and the security and
// policy class (5.7.x: relaying denied, send-as refused, authentication required, DMARC).
function senderStatus(text: string): boolean {
  const status = enhancedStatus(text);
  return status !== undefined && (status === '5.1.7' || status === '5.1.8' || status.startsWith('5.7.'));
}

const smtpFailureTable: FailureTable = [
  unconfirmedHandOver,
  ['authentication', [statusCode('535'), 'authentication', 'credential', 'username and password']],
  // The recipient's mailbox status, also when its words speak of a quota or a rate.
  ['recipient', [recipientStatus]],
  ['rate-limit', [rateWord, rateLimitWords, quota, 'too many']],
  // Refusals that name the sender.
  [
    'authentication',
    [
      'sender address rejected',
      /relay(?:ing)? (?:access )?(?:denied|not permitted)/,
      'unable to relay',
      'not permitted to send',
      'send as this sender',
      'permanently refused mail from',
    ],
  ],
  // Refusals that name the recipient or the message's content, also when a policy code comes with
  // them: another sender would be refused the same way, and resting each of them would take out
  // the whole pool.
  ['recipient', [isContentRefusal, 'recipient', 'user unknown', 'mailbox unavailable', 'no such user']],
  ['authentication', [senderStatus]],
  ['recipient', ['mailbox', 'permanently refused rcpt to']],
  ['network', ['network', 'timed out', 'timeout', 'connection', "couldn't connect", 'failed to connect', 'resolve host']],
];

const gmailApiFailureTable: FailureTable = [
  unconfirmedHandOver,
  ...tokenRefreshRules,
  ['authentication', [statusCode('401'), 'invalid_grant', 'unauthorized', 'oauth', 'reauthor', 'credential']],
  ['rate-limit', [statusCode('429'), quota, rateLimitWords, 'too many']],
  ['recipient', ['recipient', /invalid to\b/]],
  ['network', ['network', 'timeout', 'connection']],
];

const microsoftGraphFailureTable: FailureTable = [
  unconfirmedHandOver,
  ...tokenRefreshRules,
  ['authentication', [statusCode('401'), 'invalid_grant', 'unauthorized', 'reauthor', 'credential', 'token']],
  ['rate-limit', [statusCode('429'), 'throttl', rateLimitWords, quota]],
  ['recipient', ['recipient', 'invalid address', 'mailbox']],
  ['network', ['network', 'timeout', 'connection']],
];

const zohoMailFailureTable: FailureTable = [
  unconfirmedHandOver,
  ...tokenRefreshRules,
  ['authentication', [statusCode('401'), 'invalid_code', 'invalid_client', 'invalid_grant', 'oauth', 'credential', 'token']],
  ['rate-limit', [statusCode('429'), rateWord, rateLimitWords, quota, 'too many']],
  ['recipient', ['recipient', 'toaddress', 'mailbox']],
  ['network', ['network', 'timeout', 'connection']],
];

function hit(text: string, marker: Marker): boolean {
  if (typeof marker === 'string') return text.includes(marker);
  if (marker instanceof RegExp) return marker.test(text);
  return marker(text);
}

function classify(table: FailureTable, failure: string): SendErrorType {
  const text = (typeof failure === 'string' ? failure : '').toLowerCase();
  for (const [kind, markers] of table) {
    if (markers.some((marker) => hit(text, marker))) return kind;
  }
  return 'provider';
}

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
