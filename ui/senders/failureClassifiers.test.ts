import { describe, expect, it } from 'vitest';
import {
  classifyGmailApiFailure,
  classifyMicrosoftGraphFailure,
  classifySmtpFailure,
  classifyZohoMailFailure,
} from './failureClassifiers';
import type { SendErrorType } from './types';

// Texts the core gave for `send_saved_smtp_test_email` against the loopback test SMTP server
// (tests/peers/smtpd.py), copied as they came back.
const coreSmtpFailures: Array<[string, string, SendErrorType]> = [
  [
    'a wrong password',
    'The SMTP server rejected or failed to send the email: Login denied; the server replied: 535 5.7.8 Authentication credentials invalid',
    'authentication',
  ],
  [
    'a server that offers no login',
    'The SMTP server rejected or failed to send the email: the SMTP server does not offer authentication (its EHLO reply has no AUTH), so the configured username and password cannot be used; nothing was sent',
    'authentication',
  ],
  ['no stored password', 'No saved SMTP credential was found for this sender account.', 'authentication'],
  [
    'an unknown recipient',
    'The SMTP server rejected or failed to send the email: the server permanently refused RCPT TO; the server replied: 550 5.1.1 <reject-26-6420@example.test>: Recipient address rejected: User unknown in local recipient table',
    'recipient',
  ],
  [
    'a refused connection',
    "The SMTP server rejected or failed to send the email: Couldn't connect to server: Failed to connect to 127.0.0.1 port 1 after 0 ms: Couldn't connect to server",
    'network',
  ],
  ['a server that never answers', 'The SMTP server rejected or failed to send the email: Timeout was reached: server response timeout', 'network'],
  [
    'a temporary recipient failure',
    'The SMTP server rejected or failed to send the email: the server temporarily refused RCPT TO; the server replied: 451 4.3.0 <busy-11-6420@example.test>: Temporary lookup failure, try again later',
    'provider',
  ],
  [
    'a certificate for another host',
    "The SMTP server rejected or failed to send the email: SSL peer certificate or SSH remote key was not OK: SSL: no alternative certificate subject name matches target host name 'localhost'",
    'provider',
  ],
  ['a server without STARTTLS', 'The SMTP server rejected or failed to send the email: Requested SSL level failed: STARTTLS not supported.', 'provider'],
  // "rate" inside "Corporate" is no rate limit: the sender stays in the run.
  ['a moved attachment', "Attachment 'Corporate brochure.pdf' is no longer available at its saved location.", 'provider'],
  ['a command the core does not have', 'Command send_saved_smtp_test_email not found', 'provider'],
  // Refusals of the sender: another sender is tried and this one is rested.
  [
    'a sender domain the server does not know',
    'The SMTP server rejected or failed to send the email: the server permanently refused MAIL FROM; the server replied: 553 5.1.8 <bogus-3-6420@example.test>: Sender address rejected: Domain not found',
    'authentication',
  ],
  [
    'a sender address the login does not own',
    'The SMTP server rejected or failed to send the email: the server permanently refused MAIL FROM; the server replied: 550 5.7.1 <notmine-5-6420@example.test>: Sender address rejected: not owned by user sender@velmora.test',
    'authentication',
  ],
  [
    'relaying denied at the recipient',
    'The SMTP server rejected or failed to send the email: the server permanently refused RCPT TO; the server replied: 550 5.7.1 <relay-6-6420@example.test>: Relaying denied',
    'authentication',
  ],
  [
    'not permitted to send as this sender, after the message',
    'The SMTP server rejected or failed to send the email: the server permanently refused the message after receiving it; the server replied: 550 5.7.60 SMTP; Client does not have permissions to send as this sender',
    'authentication',
  ],
  // A temporary refusal of the message after its final dot: another send may succeed.
  [
    'a temporary failure after the message',
    'The SMTP server rejected or failed to send the email: the server temporarily refused the message after receiving it; the server replied: 451 4.3.0 Error: queue file write error, try again later',
    'provider',
  ],
  // A full mailbox is the recipient's, also when the server words it as a quota (before or after
  // the message): no sender is rested for it, and no other sender tries.
  [
    'a mailbox over quota, for now',
    'The SMTP server rejected or failed to send the email: the server temporarily refused RCPT TO; the server replied: 452 4.2.2 <overquota-16-6420@example.test>: Mailbox is over quota, try again later',
    'recipient',
  ],
  [
    'a full mailbox, after the message',
    'The SMTP server rejected or failed to send the email: the server permanently refused the message after receiving it; the server replied: 552 5.2.2 Mailbox full: the recipient is over quota',
    'recipient',
  ],
  // A refusal of the message's content: the same message fails with any sender, and none is rested.
  [
    'a content block',
    'The SMTP server rejected or failed to send the email: the server permanently refused the message after receiving it; the server replied: 552 5.7.0 This message was blocked because its content presents a potential security issue',
    'recipient',
  ],
  [
    'a spam filter',
    'The SMTP server rejected or failed to send the email: the server permanently refused the message after receiving it; the server replied: 550 5.7.1 Message rejected as spam by the content filter',
    'recipient',
  ],
  // The message went out whole and the answer never came: never handed to another sender.
  [
    'a server silent after the final dot',
    'The SMTP server rejected or failed to send the email: Timeout was reached: server response timeout; the connection failed after the whole message was handed to the server and before its answer, so the message may have been delivered',
    'unconfirmed',
  ],
  [
    'a connection lost after the final dot',
    'The SMTP server rejected or failed to send the email: Failure when receiving data from the peer: response reading failed (errno: 115); the connection failed after the whole message was handed to the server and before its answer, so the message may have been delivered',
    'unconfirmed',
  ],
];

describe('classifySmtpFailure on the core texts', () => {
  it.each(coreSmtpFailures)('%s', (_name, text, expected) => {
    expect(classifySmtpFailure(text)).toBe(expected);
  });
});

describe('classifySmtpFailure', () => {
  it.each<[string, SendErrorType]>([
    ['535 5.7.8 Username and Password not accepted', 'authentication'],
    ['Invalid username and password', 'authentication'],
    ['550 5.7.1 Mailbox unavailable', 'recipient'],
    ['550 5.2.1 The email account that you tried to reach is disabled.', 'recipient'],
    ['550 Requested action not taken: mailbox unavailable', 'recipient'],
    ['RCPT failed: 550; the server replied: 550 No such user here', 'recipient'],
    ['RCPT failed: 550; the server replied: 550 5.1.10 RESOLVER.ADR.RecipientNotFound; Recipient not found by SMTP address lookup', 'recipient'],
    ["RCPT failed: 550; the server replied: 550-5.1.1 The email account that you tried to reach does not exist.", 'recipient'],
    // Refusals of the sender, read by their enhanced status code or their words.
    ['RCPT failed: 554; the server replied: 554 5.7.1 <a@b.example>: Relay access denied', 'authentication'],
    // A policy refusal of one recipient: another sender would fare no better, and none is rested.
    ['RCPT failed: 550; the server replied: 550 5.7.1 <a@b.example>: Recipient address rejected: Access denied', 'recipient'],
    ['RCPT failed: 554; the server replied: 554 5.7.1 Service unavailable; Client host [192.0.2.7] blocked using zen.spamhaus.org', 'authentication'],
    ['the server replied: 550 5.7.60 SMTP; Client does not have permissions to send as this sender', 'authentication'],
    ['the server replied: 550-5.7.26 This mail is unauthenticated, which poses a security risk to the sender', 'authentication'],
    ['the server replied: 553 5.1.7 The sender address <x> is not a valid RFC 5321 address', 'authentication'],
    ['MAIL failed: 550; the server replied: 550 Sender address rejected', 'authentication'],
    ['RCPT failed: 550; the server replied: 550 Unable to relay for b.example', 'authentication'],
    // The step the server refused, when the reply names nothing else.
    ['the server permanently refused MAIL FROM; the server replied: 550 Access denied', 'authentication'],
    ['the server permanently refused RCPT TO; the server replied: 550 Access denied', 'recipient'],
    ['the server temporarily refused RCPT TO; the server replied: 450 Try again later', 'provider'],
    // Temporary policy answers keep their words' class; a 4.7.x is no refusal of the sender.
    ['451 4.7.1 Greylisted, please try again', 'provider'],
    // An address in the text is no status code.
    ["Couldn't connect to server: Failed to connect to 10.5.1.1 port 25 after 0 ms", 'network'],
    ['452 4.2.2 The mailbox is full', 'recipient'],
    // The recipient's mailbox status comes before the quota and rate words.
    ['552-5.2.2 The email account that you tried to reach is over quota.', 'recipient'],
    ["450-4.2.1 The user you are trying to contact is receiving mail at a rate that prevents additional messages from being delivered.", 'recipient'],
    // Content and spam filters, with their policy code.
    ['550-5.7.1 Our system has detected that this message is likely unsolicited mail. To reduce the amount of spam sent to Gmail, this message has been blocked.', 'recipient'],
    ['554 5.7.1 Message rejected: content contains a virus', 'recipient'],
    ['451 4.7.1 Message held for content review, try again later', 'recipient'],
    // A blocklist named after spam is the sender's IP, not the content.
    ['554 5.7.1 Service unavailable; Client host [192.0.2.9] blocked using bl.spamcop.net', 'authentication'],
    // Words of content without a policy code are no content refusal.
    ["Attachment 'Content plan.pdf' is not a readable file.", 'provider'],
    ['421 4.7.0 Too many connections from your IP', 'rate-limit'], // rate-limit is tested before network
    ['450 4.7.1 Daily sending quota exceeded', 'rate-limit'],
    ['451 4.7.1 Message rate limit exceeded', 'rate-limit'],
    ['421 Rate-limited, slow down', 'rate-limit'],
    ['454 4.7.0 Sending rates exceeded', 'rate-limit'],
    ['550 5.4.5 Daily user sending quota exceeded', 'rate-limit'],
    ['421 4.7.0 RATE_LIMIT_EXCEEDED: try again later', 'rate-limit'],
    ['Recv failure: Connection reset by peer', 'network'],
    ['Operation timed out after 30000 milliseconds', 'network'],
    ['Could not resolve host: smtp.example.invalid', 'network'],
    ['451 4.3.0 Temporary lookup failure', 'provider'],
    ['', 'provider'],
    // Ordinary words and longer numbers that hold a marker
    ["Attachment 'How to generate leads.pdf' is no longer available at its saved location.", 'provider'],
    ["Attachment 'Accurate figures.xlsx' is not a readable file.", 'provider'],
    ["Attachment 'Quotation 2025.pdf' is larger than the 20 MB Velmora per-file safety limit.", 'provider'],
    ["Attachment 'Invoice 15500.pdf' is not a readable file.", 'provider'],
    ["Attachment 'Plan 5350.pdf' is not a readable file.", 'provider'],
    ["Attachment 'Separate terms.pdf' is not a readable file.", 'provider'],
    ["Attachment 'separate_limits.pdf' is not a readable file.", 'provider'],
  ])('%s', (text, expected) => {
    expect(classifySmtpFailure(text)).toBe(expected);
  });
});

describe('provider classifiers', () => {
  it.each<[string, (text: string) => SendErrorType, string, SendErrorType]>([
    ['Gmail', classifyGmailApiFailure, 'Gmail API rejected the email (HTTP 429): {"error":{"code":429}}', 'rate-limit'],
    ['Gmail', classifyGmailApiFailure, 'Gmail API rejected the email (HTTP 401): Request had invalid authentication credentials.', 'authentication'],
    ['Gmail', classifyGmailApiFailure, 'Google rejected the OAuth refresh token: invalid_grant', 'authentication'],
    ['Gmail', classifyGmailApiFailure, 'Google rejected the OAuth refresh token: HTTP status 400 Bad Request', 'authentication'],
    ['Gmail', classifyGmailApiFailure, 'Google rejected the OAuth refresh token: HTTP status 401 Unauthorized', 'authentication'],
    // A refresh that got no answer, or a temporary one, is no refusal of the credential.
    ['Gmail', classifyGmailApiFailure, 'Google rejected the OAuth refresh token: Empty reply from server', 'network'],
    ['Gmail', classifyGmailApiFailure, 'Google rejected the OAuth refresh token: Could not resolve host: oauth2.googleapis.com', 'network'],
    ['Gmail', classifyGmailApiFailure, 'Google rejected the OAuth refresh token: HTTP status 503 Service Unavailable', 'network'],
    ['Gmail', classifyGmailApiFailure, 'Google rejected the OAuth refresh token: HTTP status 429 Too Many Requests', 'rate-limit'],
    ['Gmail', classifyGmailApiFailure, 'Gmail API rejected the email (HTTP 429): {"error":{"errors":[{"reason":"userRateLimitExceeded"}]}}', 'rate-limit'],
    ['Gmail', classifyGmailApiFailure, 'Gmail API rejected the email (HTTP 403): {"error":{"status":"RATE_LIMIT_EXCEEDED"}}', 'rate-limit'],
    ['Gmail', classifyGmailApiFailure, 'Gmail API rejected the email (HTTP 403): {"error":{"errors":[{"reason":"rateLimitExceeded"}]}}', 'rate-limit'],
    [
      'Gmail',
      classifyGmailApiFailure,
      'Gmail API network error: the connection closed after the request went out, before any answer; the request had been sent in full and no answer came, so the email may have been delivered',
      'unconfirmed',
    ],
    [
      'Gmail',
      classifyGmailApiFailure,
      'Gmail API returned an invalid send response: missing field `id`; the provider accepted the request (HTTP 200), so the email may have been delivered',
      'unconfirmed',
    ],
    ['Gmail', classifyGmailApiFailure, 'Gmail API rejected the email (HTTP 403): User-rate limit exceeded', 'rate-limit'],
    ['Gmail', classifyGmailApiFailure, 'Gmail API rejected the email (HTTP 400): Invalid To header', 'recipient'],
    ['Gmail', classifyGmailApiFailure, 'Gmail API network error: Timeout was reached', 'network'],
    // The Gmail table has no "token"; "invalid token" is no recipient failure either.
    ['Gmail', classifyGmailApiFailure, 'Gmail API rejected the email (HTTP 400): invalid token', 'provider'],
    ['Gmail', classifyGmailApiFailure, 'Gmail API rejected the email (HTTP 400): attachment 14290 bytes', 'provider'],
    // The command's own name holds "oauth": while the core lacks it, every Gmail send reads as a
    // login failure, which takes the sender out of the run.
    ['Gmail', classifyGmailApiFailure, 'Command send_google_oauth_email not found', 'authentication'],
    ['Zoho', classifyZohoMailFailure, 'Command send_zoho_mail_email not found', 'provider'],
    ['Microsoft', classifyMicrosoftGraphFailure, 'Microsoft rejected the OAuth token refresh (HTTP 400): AADSTS700082', 'authentication'],
    ['Microsoft', classifyMicrosoftGraphFailure, 'Microsoft token refresh network error: Empty reply from server', 'network'],
    ['Microsoft', classifyMicrosoftGraphFailure, 'Microsoft token refresh network error: Timeout was reached', 'network'],
    ['Microsoft', classifyMicrosoftGraphFailure, 'Could not read Microsoft token response: Failure when receiving data from the peer', 'network'],
    ['Microsoft', classifyMicrosoftGraphFailure, 'Microsoft rejected the OAuth token refresh (HTTP 503): {"error":"temporarily_unavailable"}', 'network'],
    ['Microsoft', classifyMicrosoftGraphFailure, 'Microsoft rejected the OAuth token refresh (HTTP 429): {"error":"too_many_requests"}', 'rate-limit'],
    [
      'Microsoft',
      classifyMicrosoftGraphFailure,
      'Microsoft Graph network error: the connection closed after the request went out, before any answer; the request had been sent in full and no answer came, so the email may have been delivered',
      'unconfirmed',
    ],
    ['Microsoft', classifyMicrosoftGraphFailure, 'Microsoft Graph rejected the email (HTTP 429): ApplicationThrottled', 'rate-limit'],
    ['Microsoft', classifyMicrosoftGraphFailure, 'Microsoft Graph rejected the email (HTTP 400): ErrorInvalidRecipients', 'recipient'],
    ['Microsoft', classifyMicrosoftGraphFailure, 'Microsoft Graph rejected the email (HTTP 404): ErrorMailboxNotEnabledForRESTAPI', 'recipient'],
    ['Microsoft', classifyMicrosoftGraphFailure, 'Microsoft Graph network error: Connection refused', 'network'],
    // A token answer of 2xx that cannot be read is a hiccup of the endpoint, not a lost sign-in
    // (texts of the core against the provider fake).
    ['Microsoft', classifyMicrosoftGraphFailure, 'Microsoft returned an invalid token response: missing field `access_token`', 'network'],
    [
      'Microsoft',
      classifyMicrosoftGraphFailure,
      "Microsoft returned an invalid token response: parse error at line 1, column 1: syntax error while parsing value - invalid literal; last read: '<'",
      'network',
    ],
    [
      'Microsoft',
      classifyMicrosoftGraphFailure,
      "Microsoft returned an invalid token response: parse error at line 1, column 24: syntax error while parsing value - invalid string: missing closing quote; last read: '\"ms-acc'",
      'network',
    ],
    ['Zoho', classifyZohoMailFailure, 'Zoho returned an invalid token response: invalid type: integer `5`, expected a string', 'network'],
    [
      'Zoho',
      classifyZohoMailFailure,
      "Zoho returned an invalid token response: parse error at line 1, column 1: syntax error while parsing value - invalid literal; last read: '<'",
      'network',
    ],
    [
      'Gmail',
      classifyGmailApiFailure,
      "Google returned an invalid refresh-token response: parse error at line 1, column 1: syntax error while parsing value - invalid literal; last read: '<'",
      'network',
    ],
    // A 2xx that names a refusal is one.
    ['Zoho', classifyZohoMailFailure, 'Zoho token refresh did not return an access token: invalid_code', 'authentication'],
    ['Microsoft', classifyMicrosoftGraphFailure, 'Microsoft Graph rejected the email (HTTP 500): ErrorInternalServerError', 'provider'],
    ['Zoho', classifyZohoMailFailure, 'Zoho rejected the OAuth token refresh (HTTP 400): invalid_code', 'authentication'],
    ['Zoho', classifyZohoMailFailure, 'Zoho token refresh network error: Could not resolve host: accounts.zoho.eu', 'network'],
    ['Zoho', classifyZohoMailFailure, 'Zoho rejected the OAuth token refresh (HTTP 503): busy', 'network'],
    ['Zoho', classifyZohoMailFailure, 'Zoho token refresh did not return an access token: invalid_code', 'authentication'],
    ['Zoho', classifyZohoMailFailure, 'Zoho Mail API rejected the email (HTTP 400): {"data":{"errorCode":"RATE_LIMIT_EXCEEDED"}}', 'rate-limit'],
    [
      'Zoho',
      classifyZohoMailFailure,
      'Zoho Mail API network error: the connection closed after the request went out, before any answer; the request had been sent in full and no answer came, so the email may have been delivered',
      'unconfirmed',
    ],
    // An upload that went unanswered carries no e-mail.
    ['Zoho', classifyZohoMailFailure, 'Zoho attachment upload network error: the connection closed after the request went out, before any answer', 'network'],
    ['Zoho', classifyZohoMailFailure, 'Zoho Mail API rejected the email (HTTP 400): {"data":{"errorCode":"EXTRA_KEY_FOUND_IN_JSON","moreInfo":"toAddress"}}', 'recipient'],
    ['Zoho', classifyZohoMailFailure, 'Zoho Mail API rejected the email (HTTP 400): Daily rate exceeded', 'rate-limit'],
    ['Zoho', classifyZohoMailFailure, "Zoho Mail could not upload attachment 'Corporate deck.pdf' (HTTP 500): server error", 'provider'],
    ['Zoho', classifyZohoMailFailure, 'Zoho Mail API network error: Timeout was reached', 'network'],
  ])('%s: %s', (_provider, classify, text, expected) => {
    expect(classify(text)).toBe(expected);
  });
});
