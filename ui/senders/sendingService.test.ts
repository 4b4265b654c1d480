import { afterEach, describe, expect, it } from 'vitest';
import { installFakeCore, removeFakeCore } from '../testing/fakeCore';
import type { SendEmailRequest } from './mailTypes';
import { SendingService, checkReadiness } from './sendingService';
import { senderAccount } from '../testing/senderFixtures';
import type { SenderAccount } from './types';

afterEach(removeFakeCore);

const oauthSender = (overrides: Partial<SenderAccount> = {}) =>
  senderAccount({
    provider: 'gmail',
    connectionMethod: 'oauth',
    smtpEnabled: false,
    smtpVerified: false,
    smtpHost: undefined,
    smtpPort: undefined,
    smtpUsername: undefined,
    smtpSecurity: undefined,
    oauthConnected: true,
    oauthProviderAccountId: 'google-1',
    ...overrides,
  });

describe('checkReadiness', () => {
  it.each<[string, SenderAccount, boolean, string, string, string]>([
    ['a ready SMTP sender', senderAccount(), true, 'ready', 'healthy', 'This sender account is ready.'],
    [
      'the daily limit comes first, even before the status',
      senderAccount({ dailyLimit: 50, sentToday: 50, status: 'disconnected' }),
      false,
      'daily-limit-reached',
      'daily-limit-reached',
      'This sender has reached its daily sending limit.',
    ],
    ['status "error"', senderAccount({ status: 'error' }), false, 'account-error', 'configuration-error', 'This sender account needs attention before it can send.'],
    [
      'a disconnected sender below its limit, before any SMTP check',
      senderAccount({ status: 'disconnected', smtpEnabled: false }),
      false,
      'account-disconnected',
      'disconnected',
      'This sender account is disconnected.',
    ],
    [
      'a verified SMTP sender of provider "other"',
      senderAccount({ provider: 'other' }),
      false,
      'provider-not-available',
      'disabled',
      'Other Provider is not available in this Velmora release.',
    ],
    [
      'an SMTP sender of provider "sendgrid"',
      senderAccount({ provider: 'sendgrid' }),
      false,
      'provider-not-available',
      'disabled',
      'SendGrid is not available in this Velmora release.',
    ],
    [
      'an OAuth sender of a provider without OAuth sending',
      oauthSender({ provider: 'yahoo' }),
      false,
      'provider-not-implemented',
      'disabled',
      'Yahoo SMTP + IMAP does not support OAuth sending in Velmora.',
    ],
    ['a connected Gmail sender (availability "foundation")', oauthSender(), true, 'ready', 'healthy', 'Gmail API sender is ready.'],
    [
      'a connected Gmail sender whose account id is blanks',
      oauthSender({ oauthProviderAccountId: '   ' }),
      false,
      'oauth-credential-missing',
      'needs-reauthentication',
      'Gmail sender is missing its OAuth account metadata. Reconnect the account.',
    ],
    [
      'a Zoho sender that is no longer connected',
      oauthSender({ provider: 'zoho', oauthConnected: false }),
      false,
      'oauth-disconnected',
      'needs-reauthentication',
      'Zoho OAuth sender must be reconnected before sending.',
    ],
    [
      'verified SMTP settings without a user name',
      senderAccount({ smtpUsername: ' ' }),
      false,
      'smtp-configuration-incomplete',
      'configuration-error',
      'The SMTP configuration is incomplete.',
    ],
    [
      'verified SMTP settings with port 0',
      senderAccount({ smtpPort: 0 }),
      false,
      'smtp-configuration-incomplete',
      'configuration-error',
      'The SMTP configuration is incomplete.',
    ],
    [
      'unverified SMTP settings',
      senderAccount({ smtpVerified: false, smtpHost: undefined }),
      false,
      'smtp-unverified',
      'configuration-error',
      'The SMTP connection must be verified before sending.',
    ],
    [
      'a connected sender with SMTP switched off',
      senderAccount({ smtpEnabled: false }),
      false,
      'smtp-disabled',
      'disabled',
      'SMTP sending is disabled for this sender account.',
    ],
    ['a sender without a connection method is read as SMTP', senderAccount({ connectionMethod: undefined }), true, 'ready', 'healthy', 'This sender account is ready.'],
  ])('%s', (_name, account, ready, code, health, message) => {
    const readiness = checkReadiness(account);
    expect({ ready: readiness.ready, code: readiness.code, health: readiness.health, message: readiness.message }).toEqual({ ready, code, health, message });
    expect(readiness.account).toBe(account);
    expect(readiness.provider.id).toBe(account.provider);
  });
});

const message = {
  fromName: 'Sales',
  fromEmail: 'sales@example.com',
  toEmail: 'ann@example.com',
  replyToEmail: 'sales@example.com',
  subject: 'Hello',
  plainText: 'Hi Ann',
};

const request = (account: SenderAccount, extra: Partial<SendEmailRequest> = {}): SendEmailRequest => ({ account, ...message, ...extra });

describe('send refusals', () => {
  it.each<[string, SenderAccount, string, string]>([
    ['the daily limit', senderAccount({ dailyLimit: 50, sentToday: 50 }), 'This sender has reached its daily sending limit.', 'provider'],
    ['an unverified SMTP sender', senderAccount({ smtpVerified: false }), 'The SMTP connection must be verified before sending.', 'provider'],
    [
      'missing OAuth metadata',
      oauthSender({ oauthProviderAccountId: '' }),
      'Gmail sender is missing its OAuth account metadata. Reconnect the account.',
      'authentication',
    ],
    ['a disconnected OAuth sender', oauthSender({ oauthConnected: false }), 'Gmail OAuth sender must be reconnected before sending.', 'authentication'],
  ])('%s: no command is called', async (_name, account, text, errorType) => {
    const calls = installFakeCore(() => ({ success: true, message: 'sent', serverResponse: '250 ok' }));
    await expect(SendingService.send(request(account))).resolves.toEqual({ success: false, message: text, errorType });
    expect(calls).toEqual([]);
  });

  it('a sender whose connection method has no transport', async () => {
    const calls = installFakeCore(() => ({}));
    const account = senderAccount({ connectionMethod: 'api-key' as never });
    expect(SendingService.getTransport(account)).toBeUndefined();
    await expect(SendingService.send(request(account))).resolves.toEqual({
      success: false,
      message: 'Custom SMTP does not have a registered sending transport.',
      errorType: 'provider',
    });
    expect(calls).toEqual([]);
  });
});

describe('getTransport', () => {
  it.each<[string, SenderAccount, string | undefined]>([
    ['SMTP', senderAccount(), 'smtp'],
    ['absent method', senderAccount({ connectionMethod: undefined }), 'smtp'],
    ['Gmail', oauthSender(), 'gmail-api'],
    ['Microsoft', oauthSender({ provider: 'outlook' }), 'microsoft-graph-api'],
    ['Zoho', oauthSender({ provider: 'zoho' }), 'zoho-mail-api'],
    ['OAuth iCloud', oauthSender({ provider: 'icloud' }), undefined],
  ])('%s', (_name, account, id) => {
    expect(SendingService.getTransport(account)?.id).toBe(id);
  });
});

describe('SMTP sends', () => {
  it('names the sender by its address and sends its stored settings with an empty password', async () => {
    const calls = installFakeCore(() => ({ success: true, message: 'Email accepted by the SMTP server.', serverResponse: '250 2.0.0 Ok: queued as VT1' }));
    const account = senderAccount({ email: 'Sales@Example.com', smtpHost: 'smtp.example.com', smtpPort: 465, smtpSecurity: 'implicitTls' });
    const result = await SendingService.send(request(account, { html: undefined, toName: 'Ann' }));
    expect(result).toEqual({ success: true, message: 'Email accepted by the SMTP server.', serverResponse: '250 2.0.0 Ok: queued as VT1' });
    expect(result).not.toHaveProperty('providerMessageId');
    expect(calls).toEqual([
      {
        cmd: 'send_saved_smtp_test_email',
        args: {
          accountKey: 'sales@example.com',
          input: {
            configuration: { host: 'smtp.example.com', port: 465, username: 'sales@example.com', password: '', security: 'implicitTls', timeoutSeconds: 30 },
            fromName: 'Sales',
            fromEmail: 'sales@example.com',
            toName: 'Ann',
            toEmail: 'ann@example.com',
            replyToEmail: 'sales@example.com',
            subject: 'Hello',
            plainText: 'Hi Ann',
          },
        },
      },
    ]);
  });

  it.each<[string, unknown, string, string]>([
    [
      'a rejected login',
      'The SMTP server rejected or failed to send the email: Login denied; the server replied: 535 5.7.8 Authentication credentials invalid',
      'The SMTP server rejected or failed to send the email: Login denied; the server replied: 535 5.7.8 Authentication credentials invalid',
      'authentication',
    ],
    // The wrapper puts its own fallback on a rejection without text; "credential" in it is read
    // as a login failure.
    ['a rejection without text', '', 'An unknown secure credential error occurred.', 'authentication'],
    ['a missing command', new Error('Command send_saved_smtp_test_email not found'), 'Command send_saved_smtp_test_email not found', 'provider'],
  ])('%s comes back as a classified result', async (_name, reason, text, errorType) => {
    installFakeCore(() => Promise.reject(reason));
    await expect(SendingService.send(request(senderAccount()))).resolves.toEqual({ success: false, message: text, errorType });
  });

  it('an unsuccessful answer is classified and keeps its server response', async () => {
    installFakeCore(() => ({ success: false, message: '550 mailbox unavailable', serverResponse: null }));
    await expect(SendingService.send(request(senderAccount()))).resolves.toEqual({
      success: false,
      message: '550 mailbox unavailable',
      serverResponse: null,
      errorType: 'recipient',
    });
  });

  it('a transport asked directly for an unverified sender sends nothing', async () => {
    const calls = installFakeCore(() => ({}));
    const transport = SendingService.getTransport(senderAccount())!;
    await expect(transport.sendEmail(request(senderAccount({ smtpVerified: false })))).resolves.toEqual({
      success: false,
      message: 'The selected Sender Account has not passed SMTP verification.',
      errorType: 'provider',
    });
    await expect(transport.sendEmail(request(senderAccount({ smtpSecurity: undefined })))).resolves.toEqual({
      success: false,
      message: 'The selected Sender Account has an incomplete SMTP configuration.',
      errorType: 'provider',
    });
    expect(calls).toEqual([]);
  });
});

describe('provider sends', () => {
  it.each<[string, SenderAccount, string]>([
    ['Gmail', oauthSender(), 'send_google_oauth_email'],
    ['Microsoft', oauthSender({ provider: 'outlook' }), 'send_microsoft_graph_email'],
    ['Zoho', oauthSender({ provider: 'zoho' }), 'send_zoho_mail_email'],
  ])('%s sends the nine fields under the lower-cased address', async (_name, account, cmd) => {
    const calls = installFakeCore(() => ({ success: true, message: 'Accepted.', providerMessageId: 'm-1', serverResponse: null }));
    const result = await SendingService.send(request({ ...account, email: ' Sales@Example.com ' }));
    expect(result).toEqual({ success: true, message: 'Accepted.', providerMessageId: 'm-1', serverResponse: null });
    expect(calls).toEqual([{ cmd, args: { accountKey: 'sales@example.com', input: message } }]);
  });

  it.each<[string, SenderAccount, unknown, string, string]>([
    ['Gmail status 429', oauthSender(), 'Gmail API rejected the email (HTTP 429): quota', 'Gmail API rejected the email (HTTP 429): quota', 'rate-limit'],
    ['Gmail status 401', oauthSender(), 'Gmail API rejected the email (HTTP 401): nope', 'Gmail API rejected the email (HTTP 401): nope', 'authentication'],
    [
      'a Graph text about a token',
      oauthSender({ provider: 'outlook' }),
      'Microsoft rejected the OAuth token refresh (HTTP 400): expired',
      'Microsoft rejected the OAuth token refresh (HTTP 400): expired',
      'authentication',
    ],
    ['an unregistered Zoho command', oauthSender({ provider: 'zoho' }), 'Command send_zoho_mail_email not found', 'Command send_zoho_mail_email not found', 'provider'],
    // A rejection without text carries the wrapper's fallback, which the provider's table reads.
    ['a Gmail rejection without text', oauthSender(), '', 'An unknown Google OAuth error occurred.', 'authentication'],
    ['a Graph rejection without text', oauthSender({ provider: 'outlook' }), '', 'An unknown Microsoft OAuth error occurred.', 'provider'],
    ['a Zoho rejection without text', oauthSender({ provider: 'zoho' }), '', 'An unknown Zoho OAuth error occurred.', 'authentication'],
  ])('%s', async (_name, account, reason, text, errorType) => {
    installFakeCore(() => Promise.reject(reason));
    await expect(SendingService.send(request(account))).resolves.toEqual({ success: false, message: text, errorType });
  });

  it('an answer without a server response gives null', async () => {
    installFakeCore(() => ({ success: false, message: 'Too many requests', providerMessageId: null }));
    await expect(SendingService.send(request(oauthSender()))).resolves.toEqual({
      success: false,
      message: 'Too many requests',
      serverResponse: null,
      errorType: 'rate-limit',
    });
  });
});

describe('verifyConnection', () => {
  it('an SMTP sender with a stored password, even while disconnected', async () => {
    const calls = installFakeCore(() => ({ success: true, message: 'stored', credentialExists: true }));
    const account = senderAccount({ status: 'disconnected' });
    await expect(SendingService.verifyConnection(account)).resolves.toEqual({
      success: true,
      message: 'The SMTP sender is configured and has a saved credential.',
      profile: { email: 'sales@example.com', name: 'Sales' },
    });
    expect(calls).toEqual([{ cmd: 'has_smtp_credential', args: { input: { accountKey: 'sales@example.com' } } }]);
  });

  it.each<[string, SenderAccount, () => unknown, string]>([
    ['no stored password', senderAccount(), () => ({ success: true, message: 'none', credentialExists: false }), 'No secure SMTP credential is stored for the selected Sender Account.'],
    ['an unverified sender', senderAccount({ smtpVerified: false }), () => ({}), 'The selected Sender Account has not passed SMTP verification.'],
    ['a failing lookup', senderAccount(), () => Promise.reject('Could not inspect secure SMTP credential storage: locked'), 'Could not inspect secure SMTP credential storage: locked'],
    ['a lookup rejected without text', senderAccount(), () => Promise.reject(''), 'An unknown secure credential error occurred.'],
    ['a Gmail rejection without text', oauthSender(), () => Promise.reject(''), 'An unknown Google OAuth error occurred.'],
    ['a Zoho rejection', oauthSender({ provider: 'zoho' }), () => Promise.reject('Command verify_zoho_oauth_connection not found'), 'Command verify_zoho_oauth_connection not found'],
    ['an OAuth sender of a provider without OAuth', oauthSender({ provider: 'icloud' }), () => ({}), 'No provider transport is registered for this sender.'],
  ])('%s', async (_name, account, answer, text) => {
    installFakeCore(answer);
    await expect(SendingService.verifyConnection(account)).resolves.toEqual({ success: false, message: text });
  });

  it('a provider profile', async () => {
    const calls = installFakeCore(() => ({ success: true, email: 'sales@example.com', name: 'Sales', providerAccountId: 'ms-1', message: 'Connected.' }));
    await expect(SendingService.verifyConnection(oauthSender({ provider: 'outlook' }))).resolves.toEqual({
      success: true,
      message: 'Connected.',
      profile: { email: 'sales@example.com', name: 'Sales', providerAccountId: 'ms-1' },
    });
    expect(calls).toEqual([{ cmd: 'verify_microsoft_oauth_connection', args: { accountKey: 'sales@example.com' } }]);

    installFakeCore(() => ({ success: false, email: '', name: '', providerAccountId: '', message: 'Reconnect Microsoft.' }));
    await expect(SendingService.verifyConnection(oauthSender({ provider: 'outlook' }))).resolves.toEqual({ success: false, message: 'Reconnect Microsoft.' });
  });
});
