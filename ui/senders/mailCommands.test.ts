import { afterEach, describe, expect, it } from 'vitest';
import { installFakeCore, removeFakeCore } from '../testing/fakeCore';
import { ImapService, SecureCredentialService, SmtpService } from './mailCommands';
import type { ImapConfiguration, SmtpConfiguration, SmtpTestEmailInput } from './mailTypes';

afterEach(removeFakeCore);

const configuration: SmtpConfiguration = {
  host: ' smtp.example.com ',
  port: 587,
  username: ' sales@example.com ',
  password: 'typed secret',
  security: 'startTls',
  timeoutSeconds: 200,
};

const imapSettings: ImapConfiguration = { host: ' imap.example.com ', port: 993, username: 'sales@example.com', security: 'implicitTls' };

const message: SmtpTestEmailInput = {
  configuration,
  fromName: 'Sales',
  fromEmail: 'sales@example.com',
  toName: undefined,
  toEmail: 'ann@example.com',
  subject: 'Hello',
  plainText: 'Hi Ann',
  html: undefined,
};

const ok = { success: true, message: 'done', serverResponse: null, credentialExists: true };

describe('command arguments', () => {
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    [
      'testConnection sends the normalised settings with the typed password',
      () => SmtpService.testConnection(configuration),
      'test_smtp_connection',
      {
        configuration: {
          host: 'smtp.example.com',
          port: 587,
          username: 'sales@example.com',
          password: 'typed secret',
          security: 'startTls',
          timeoutSeconds: 120,
        },
      },
    ],
    [
      'save keys the password by the lower-cased address',
      () => SecureCredentialService.save('  Sales@Example.COM ', ' pass '),
      'save_smtp_credential',
      { input: { accountKey: 'sales@example.com', password: ' pass ' } },
    ],
    [
      'save names the servers the password was entered for',
      () => SecureCredentialService.save('sales@example.com', 'pass', { smtp: { host: 'smtp.example.com', port: 465, username: 'sales' } }),
      'save_smtp_credential',
      { input: { accountKey: 'sales@example.com', password: 'pass', smtp: { host: 'smtp.example.com', port: 465, username: 'sales' } } },
    ],
    ['exists', () => SecureCredentialService.exists('Sales@example.com'), 'has_smtp_credential', { input: { accountKey: 'sales@example.com' } }],
    ['remove', () => SecureCredentialService.remove('Sales@example.com'), 'delete_smtp_credential', { input: { accountKey: 'sales@example.com' } }],
    [
      'the saved test blanks the password and leaves the rest as given',
      () => SecureCredentialService.testSavedConnection('Sales@example.com', configuration),
      'test_saved_smtp_connection',
      { accountKey: 'sales@example.com', configuration: { ...configuration, password: '' } },
    ],
    [
      'the saved send blanks the password and leaves absent fields out',
      () => SecureCredentialService.sendTestEmail('Sales@example.com', message),
      'send_saved_smtp_test_email',
      {
        accountKey: 'sales@example.com',
        input: {
          configuration: { ...configuration, password: '' },
          fromName: 'Sales',
          fromEmail: 'sales@example.com',
          toEmail: 'ann@example.com',
          subject: 'Hello',
          plainText: 'Hi Ann',
        },
      },
    ],
    [
      'the IMAP test sends the normalised settings',
      () => ImapService.testSavedConnection(' Sales@example.com', imapSettings),
      'test_saved_imap_connection',
      {
        accountKey: 'sales@example.com',
        configuration: { host: 'imap.example.com', port: 993, username: 'sales@example.com', security: 'implicitTls', timeoutSeconds: 30 },
      },
    ],
  ])('%s', async (_name, call, cmd, args) => {
    const calls = installFakeCore(() => ok);
    await expect(call()).resolves.toEqual(ok);
    expect(calls).toEqual([{ cmd, args }]);
  });
});

describe('checks before any command', () => {
  it.each<[string, () => Promise<unknown>, string]>([
    ['a fractional port', () => SmtpService.testConnection({ ...configuration, port: 587.5 }), 'SMTP port must be between 1 and 65535.'],
    ['an empty password to save', () => SecureCredentialService.save('a@b.c', ''), 'Account password or app password cannot be empty.'],
    ['an address of blanks', () => SecureCredentialService.exists('  '), 'Credential account key is required.'],
    ['an empty address for the saved send', () => SecureCredentialService.sendTestEmail('', message), 'Credential account key is required.'],
    [
      'IMAP security before the empty address',
      () => ImapService.testSavedConnection('', { ...imapSettings, security: 'startTls' as never }),
      'This Velmora version supports secure IMAP over implicit TLS only.',
    ],
    ['IMAP with an empty address', () => ImapService.testSavedConnection(' ', imapSettings), 'Credential account key is required.'],
  ])('%s', async (_name, call, text) => {
    const calls = installFakeCore(() => ok);
    await expect(call()).rejects.toThrow(new Error(text));
    expect(calls).toEqual([]);
  });
});

describe('rejected commands', () => {
  it.each<[string, unknown, () => Promise<unknown>, string]>([
    ['a text reason is the error text', 'Command has_smtp_credential not found', () => SecureCredentialService.exists('a@b.c'), 'Command has_smtp_credential not found'],
    ['an error reason gives its message', new Error('SMTP connection test failed: timeout'), () => SmtpService.testConnection(configuration), 'SMTP connection test failed: timeout'],
    ['an empty reason gives the SMTP fallback', '', () => SmtpService.testConnection(configuration), 'An unknown SMTP error occurred.'],
    ['an empty reason gives the credential fallback', '', () => SecureCredentialService.remove('a@b.c'), 'An unknown secure credential error occurred.'],
    ['an empty reason gives the IMAP fallback', '', () => ImapService.testSavedConnection('a@b.c', imapSettings), 'An unknown IMAP error occurred.'],
  ])('%s', async (_name, reason, call, text) => {
    installFakeCore(() => Promise.reject(reason));
    await expect(call()).rejects.toThrow(new Error(text));
  });

  it('a result whose success is false is handed back, not thrown', async () => {
    const refused = { success: false, message: 'The SMTP server connection test returned an unsuccessful response.', serverResponse: null };
    installFakeCore(() => refused);
    await expect(SmtpService.testConnection(configuration)).resolves.toEqual(refused);
  });
});
