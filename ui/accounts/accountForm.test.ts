import { describe, expect, it } from 'vitest';
import {
  changeImapSetting,
  changeSenderEmail,
  changeSmtpSetting,
  checkIdentity,
  checkImap,
  checkSmtp,
  chooseProvider,
  formChanged,
  formValuesFromAccount,
  imapTestConfiguration,
  newFormValues,
  senderAccountInputFrom,
  smtpPortOf,
  smtpTestConfiguration,
  switchMailboxSync,
  type SenderAccountFormValues,
} from './accountForm';
import { deriveSenderStatus } from '../senders/records';
import { senderAccount } from '../testing/senderFixtures';

function values(overrides: Partial<SenderAccountFormValues> = {}): SenderAccountFormValues {
  return {
    ...newFormValues(),
    name: 'Sales',
    email: 'sales@example.com',
    smtpUsername: 'sales@example.com',
    imapUsername: 'sales@example.com',
    ...overrides,
  };
}

const typed = { passwordTyped: true, storedCredentialUsable: false };
const nothing = { passwordTyped: false, storedCredentialUsable: false };
const stored = { passwordTyped: false, storedCredentialUsable: true };

describe('new and edited form values', () => {
  it('a new sender starts from the Gmail presets', () => {
    expect(newFormValues()).toMatchObject({
      provider: 'gmail',
      dailyLimit: 50,
      smtpEnabled: true,
      imapEnabled: true,
      warmupEnabled: false,
      smtpHost: 'smtp.gmail.com',
      smtpPort: 465,
      smtpSecurity: 'implicitTls',
      imapHost: 'imap.gmail.com',
      imapPort: 993,
      imapSecurity: 'implicitTls',
      smtpUsername: '',
      imapUsername: '',
      smtpVerified: false,
      imapVerified: false,
      color: '#6F1D1B',
    });
  });

  it('a stored sender lacking settings gets its provider presets and its address as user names', () => {
    const account = senderAccount({
      provider: 'outlook',
      email: 'ops@example.com',
      smtpHost: undefined,
      smtpPort: undefined,
      smtpSecurity: undefined,
      smtpUsername: undefined,
      imapEnabled: true,
    });
    expect(formValuesFromAccount(account)).toMatchObject({
      smtpHost: 'smtp.office365.com',
      smtpPort: 587,
      smtpSecurity: 'startTls',
      smtpUsername: 'ops@example.com',
      imapHost: 'outlook.office365.com',
      imapPort: 993,
      imapUsername: 'ops@example.com',
    });
  });
});

describe('checks', () => {
  it.each<[string, Partial<SenderAccountFormValues>, string | null]>([
    ['a complete identity', {}, null],
    ['a blank name', { name: '  ' }, 'Account name is required.'],
    ['a blank address', { email: ' ' }, 'Sender email is required.'],
    ['an address without a dot in its domain', { email: 'sales@example' }, 'Enter a valid sender email address.'],
    ['an address with a second at sign', { email: 'sa@les@example.com' }, 'Enter a valid sender email address.'],
    ['an address with a blank inside', { email: 'sa les@example.com' }, 'Enter a valid sender email address.'],
    ['an address with surrounding blanks', { email: '  sales@example.com ' }, null],
    ['a limit of 0', { dailyLimit: 0 }, 'Daily sending limit must be at least 1.'],
    ['an empty limit', { dailyLimit: Number.NaN }, 'Daily sending limit must be at least 1.'],
    ['a limit of 100,001', { dailyLimit: 100_001 }, 'Daily sending limit cannot exceed 100,000.'],
    ['a limit of 100,000', { dailyLimit: 100_000 }, null],
  ])('identity: %s', (_name, overrides, expected) => {
    expect(checkIdentity(values(overrides))).toBe(expected);
  });

  it.each<[string, Partial<SenderAccountFormValues>, typeof typed, string | null]>([
    ['complete settings with a typed password', {}, typed, null],
    ['a stored password usable for this host', {}, stored, null],
    ['SMTP sending off needs nothing', { smtpEnabled: false, smtpHost: '' }, nothing, null],
    ['a blank host', { smtpHost: ' ' }, typed, 'SMTP host is required.'],
    ['port 0', { smtpPort: 0 }, typed, 'SMTP port must be between 1 and 65535.'],
    ['port 70000', { smtpPort: 70000 }, typed, 'SMTP port must be between 1 and 65535.'],
    ['an empty port reads as 587', { smtpPort: Number.NaN }, typed, null],
    ['a blank user name', { smtpUsername: '  ' }, typed, 'SMTP username is required.'],
    ['no password at all', {}, nothing, 'Enter the SMTP password or app password before testing the connection.'],
    ['no encryption to a remote host', { smtpSecurity: 'none', smtpHost: 'smtp.example.com' }, typed, 'Unencrypted SMTP is allowed only for a local SMTP server.'],
    ['no encryption to LOCALHOST', { smtpSecurity: 'none', smtpHost: ' LOCALHOST ' }, typed, null],
  ])('SMTP: %s', (_name, overrides, password, expected) => {
    expect(checkSmtp(values(overrides), password)).toBe(expected);
  });

  it.each<[string, Partial<SenderAccountFormValues>, string | null]>([
    ['complete settings', {}, null],
    ['mailbox sync off needs nothing', { imapEnabled: false, imapHost: '' }, null],
    ['a blank host', { imapHost: '' }, 'IMAP host is required when Mailbox sync is enabled.'],
    ['port 65536', { imapPort: 65536 }, 'IMAP port must be between 1 and 65535.'],
    ['an empty port reads as 993', { imapPort: Number.NaN }, null],
    ['a blank user name', { imapUsername: ' ' }, 'IMAP username is required when Mailbox sync is enabled.'],
  ])('IMAP: %s', (_name, overrides, expected) => {
    expect(checkImap(values(overrides))).toBe(expected);
  });
});

describe('edits', () => {
  it('a changed SMTP setting voids the SMTP verification only', () => {
    const verified = values({ smtpVerified: true, smtpVerifiedAt: 'T1', imapVerified: true, imapVerifiedAt: 'T2' });
    const changed = changeSmtpSetting(verified, 'smtpHost', 'smtp.other.example');
    expect(changed).toMatchObject({ smtpHost: 'smtp.other.example', smtpVerified: false, smtpVerifiedAt: undefined, imapVerified: true, imapVerifiedAt: 'T2' });
  });

  it('a changed IMAP setting voids the mailbox verification and its last error', () => {
    const verified = values({ smtpVerified: true, imapVerified: true, imapVerifiedAt: 'T2', lastMailboxSyncError: 'Login failed' });
    expect(changeImapSetting(verified, 'imapPort', 143)).toMatchObject({
      imapPort: 143,
      imapVerified: false,
      imapVerifiedAt: undefined,
      lastMailboxSyncError: undefined,
      smtpVerified: true,
    });
  });

  it('switching to SendGrid turns mailbox sync off and empties its host; back to Gmail brings the Gmail preset', () => {
    const sendgrid = chooseProvider(values({ smtpVerified: true, lastMailboxSyncAt: 'T' }), 'sendgrid');
    expect(sendgrid).toMatchObject({
      provider: 'sendgrid',
      smtpHost: 'smtp.sendgrid.net',
      smtpPort: 587,
      smtpSecurity: 'startTls',
      imapEnabled: false,
      imapHost: '',
      smtpVerified: false,
      lastMailboxSyncAt: undefined,
    });
    expect(chooseProvider(sendgrid, 'gmail')).toMatchObject({ imapEnabled: true, imapHost: 'imap.gmail.com', imapPort: 993, smtpPort: 465 });
  });

  it('a provider choice takes the trimmed address as user name, else keeps the current one', () => {
    expect(chooseProvider(values({ email: ' ann@example.com ', smtpUsername: 'x' }), 'icloud').smtpUsername).toBe('ann@example.com');
    expect(chooseProvider(values({ email: '', smtpUsername: 'login-name' }), 'icloud').smtpUsername).toBe('login-name');
  });

  it('user names equal to the old address or blank follow a new address; others stay', () => {
    const before = values({ email: 'old@example.com', smtpUsername: 'old@example.com', imapUsername: 'mailbox-login', smtpVerified: true });
    const after = changeSenderEmail(before, 'new@example.com ');
    expect(after).toMatchObject({ email: 'new@example.com ', smtpUsername: 'new@example.com', imapUsername: 'mailbox-login', smtpVerified: false });
    expect(changeSenderEmail(values({ email: '', smtpUsername: '', imapUsername: '' }), 'a@b.co')).toMatchObject({ smtpUsername: 'a@b.co', imapUsername: 'a@b.co' });
  });

  it('switching mailbox sync on fills only the empty IMAP settings', () => {
    const off = values({ provider: 'yahoo', imapEnabled: false, imapHost: '', imapPort: Number.NaN, imapUsername: 'kept-login' });
    expect(switchMailboxSync(off, true)).toMatchObject({ imapEnabled: true, imapHost: 'imap.mail.yahoo.com', imapPort: 993, imapUsername: 'kept-login' });
    expect(switchMailboxSync(values({ imapHost: 'imap.custom.example', imapVerified: true }), false)).toMatchObject({
      imapEnabled: false,
      imapHost: 'imap.custom.example',
      imapVerified: false,
    });
  });
});

describe('what leaves the form', () => {
  it('the port rule: not a number gives the usual port, anything else its whole part', () => {
    expect([Number.NaN, Number.POSITIVE_INFINITY, 587.9, 25].map(smtpPortOf)).toEqual([587, 587, 587, 25]);
  });

  it('test settings are trimmed and carry the typed password untouched', () => {
    const form = values({ smtpHost: ' smtp.example.com ', smtpPort: 2525.5, smtpUsername: ' login ', imapHost: ' imap.example.com ', imapUsername: '' });
    expect(smtpTestConfiguration(form, ' secret ')).toEqual({
      host: 'smtp.example.com',
      port: 2525,
      username: 'login',
      password: ' secret ',
      security: 'implicitTls',
      timeoutSeconds: 30,
    });
    expect(imapTestConfiguration(form)).toEqual({ host: 'imap.example.com', port: 993, username: 'sales@example.com', security: 'implicitTls', timeoutSeconds: 30 });
  });

  it('a sender saved with SMTP sending off has no SMTP settings and is disconnected', () => {
    const input = senderAccountInputFrom(values({ smtpEnabled: false, imapEnabled: false, dailyLimit: 12.7, email: ' Sales@Example.com ', signature: ' Thanks \n' }));
    expect(input).toEqual({
      name: 'Sales',
      email: 'sales@example.com',
      provider: 'gmail',
      dailyLimit: 12,
      smtpEnabled: false,
      imapEnabled: false,
      warmupEnabled: false,
      smtpVerified: false,
      imapVerified: false,
      signature: 'Thanks',
      color: '#6F1D1B',
    });
    expect(deriveSenderStatus(input)).toBe('disconnected');
  });

  it('a verified sender keeps its verification times and its mailbox error', () => {
    const input = senderAccountInputFrom(
      values({ smtpVerified: true, smtpVerifiedAt: 'T1', imapVerified: false, lastMailboxSyncError: 'Login refused.', smtpPort: Number.NaN }),
    );
    expect(input).toMatchObject({
      smtpHost: 'smtp.gmail.com',
      smtpPort: 587,
      smtpVerified: true,
      smtpVerifiedAt: 'T1',
      imapHost: 'imap.gmail.com',
      imapVerified: false,
      lastMailboxSyncError: 'Login refused.',
    });
    expect(deriveSenderStatus(input)).toBe('connected');
  });
});

describe('whether closing the form would lose input', () => {
  const opening = values({ dailyLimit: Number.NaN });
  it.each<[string, Partial<SenderAccountFormValues>, boolean]>([
    ['nothing changed', {}, false],
    ['a connection test only verified the settings', { smtpVerified: true, smtpVerifiedAt: '2030-01-01T00:00:00.000Z', imapVerified: true, lastMailboxSyncError: 'IMAP login failed' }, false],
    ['a name typed', { name: 'Sales team' }, true],
    ['a host typed', { smtpHost: 'smtp.example.com' }, true],
    ['a port typed', { smtpPort: 2525 }, true],
    ['a daily limit typed into an empty field', { dailyLimit: 40 }, true],
    ['mailbox sync switched off', { imapEnabled: false }, true],
    ['a signature typed', { signature: 'Regards' }, true],
    ['another colour chosen', { color: '#31765C' }, true],
  ])('%s', (_, change, lost) => {
    expect(formChanged({ ...opening, ...change }, opening, false)).toBe(lost);
  });

  it('a typed password that is not stored yet counts on its own', () => {
    expect(formChanged(opening, opening, true)).toBe(true);
  });
});
