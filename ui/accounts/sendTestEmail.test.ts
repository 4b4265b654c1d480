import { afterEach, describe, expect, it } from 'vitest';
import { installFakeCore, removeFakeCore } from '../testing/fakeCore';
import { checkTestEmail, sendTestEmail, testEmailDefaults, testEmailRequest, type TestEmailFields } from './sendTestEmail';
import { senderAccount } from '../testing/senderFixtures';

afterEach(removeFakeCore);

const sender = senderAccount({ name: 'Sales', email: 'sales@example.com', smtpHost: 'smtp.example.com', smtpPort: 587 });
const zoho = senderAccount({ connectionMethod: 'oauth', provider: 'zoho', oauthConnected: true, oauthProviderAccountId: 'z-1' });

describe('defaults', () => {
  it('addresses the sender itself and names its transport', () => {
    expect(testEmailDefaults(sender)).toEqual({
      toEmail: 'sales@example.com',
      toName: 'Sales',
      subject: 'Connection test — SMTP',
      message:
        'This is a sender connection test.\n\nSender: Sales\nSender email: sales@example.com\n\nIf you received this message, the saved SMTP connection is working correctly.',
    });
    expect(testEmailDefaults(zoho).subject).toBe('Connection test — Zoho Mail API');
  });
});

describe('checks', () => {
  const fields = (overrides: Partial<TestEmailFields> = {}) => ({ ...testEmailDefaults(sender), ...overrides });

  it.each<[string, Parameters<typeof checkTestEmail>[0], Partial<TestEmailFields>, string | null]>([
    ['a ready sender and defaults', sender, {}, null],
    ['a sender at its daily limit', senderAccount({ sentToday: 100, dailyLimit: 100 }), {}, 'This sender account is not ready for provider delivery. Verify or reconnect it first.'],
    ['a paused sender', senderAccount({ status: 'disconnected' }), {}, 'This sender account is not ready for provider delivery. Verify or reconnect it first.'],
    ['a blank recipient', sender, { toEmail: '  ' }, 'Recipient email is required.'],
    ['a recipient with two at signs', sender, { toEmail: 'a@b@c.com' }, 'Enter a valid recipient email address.'],
    ['a blank subject', sender, { subject: ' ' }, 'Test email subject is required.'],
    ['a blank message', sender, { message: '\n ' }, 'Test email message is required.'],
  ])('%s', (_name, account, overrides, expected) => {
    expect(checkTestEmail(account, fields(overrides))).toBe(expected);
  });

  it.each<[string, Readonly<Record<string, boolean>>, string | null]>([
    ['the password is missing from the secure store', { 'sales@example.com': false }, 'This sender account is not ready for provider delivery. Verify or reconnect it first.'],
    ['the password is stored', { 'sales@example.com': true }, null],
    ["another sender's password is missing", { 'other@example.com': false }, null],
  ])('a ready SMTP sender when %s', (_name, credentials, expected) => {
    expect(checkTestEmail(sender, fields(), credentials)).toBe(expected);
  });
});

describe('sending', () => {
  it('a recipient name of blanks goes without a display name; the message goes as typed', () => {
    const request = testEmailRequest(sender, { toEmail: ' ann@example.com ', toName: '   ', subject: ' Hi ', message: ' Body \n' });
    expect(request).toEqual({
      account: sender,
      fromName: 'Sales',
      fromEmail: 'sales@example.com',
      toEmail: 'ann@example.com',
      replyToEmail: 'sales@example.com',
      subject: 'Hi',
      plainText: ' Body \n',
    });
  });

  it('sends through the saved SMTP credential and shows the core acceptance text', async () => {
    const calls = installFakeCore(() => ({ success: true, message: 'Email accepted by the SMTP server.', serverResponse: '250 2.0.0 Ok' }));
    const state = await sendTestEmail(sender, { ...testEmailDefaults(sender), toName: 'Ann', toEmail: 'ann@example.com' });
    expect(state).toEqual({ status: 'success', message: 'Email accepted by the SMTP server.' });
    expect(calls.map((call) => call.cmd)).toEqual(['send_saved_smtp_test_email']);
    expect(calls[0].args).toMatchObject({
      accountKey: 'sales@example.com',
      input: { configuration: { password: '', host: 'smtp.example.com' }, toName: 'Ann', toEmail: 'ann@example.com', replyToEmail: 'sales@example.com' },
    });
    expect(calls[0].args.input).not.toHaveProperty('html');
  });

  it.each<[string, () => unknown, string]>([
    ['a refusal without text gets the fallback', () => ({ success: false, message: '', serverResponse: null }), 'The selected provider did not accept the test email.'],
    [
      'a rejection shows the core text',
      () => {
        throw new Error('SMTP send failed: 550 5.1.1 <ann@example.com>: Recipient address rejected');
      },
      'SMTP send failed: 550 5.1.1 <ann@example.com>: Recipient address rejected',
    ],
  ])('%s', async (_name, answer, message) => {
    installFakeCore(answer);
    expect(await sendTestEmail(sender, testEmailDefaults(sender))).toEqual({ status: 'error', message });
  });

  it('an unready sender is refused without a command', async () => {
    const calls = installFakeCore(() => ({ success: true, message: 'sent', serverResponse: null }));
    const atLimit = senderAccount({ sentToday: 100, dailyLimit: 100 });
    const state = await sendTestEmail(atLimit, testEmailDefaults(atLimit));
    expect(state).toEqual({ status: 'error', message: 'This sender account is not ready for provider delivery. Verify or reconnect it first.' });
    expect(calls).toEqual([]);
  });
});
