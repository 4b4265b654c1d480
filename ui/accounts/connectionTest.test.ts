import { afterEach, describe, expect, it } from 'vitest';
import { newFormValues, type ConnectionState, type SenderAccountFormValues } from './accountForm';
import { runConnectionTest, type ConnectionTestRequest } from './connectionTest';
import { installFakeCore, removeFakeCore, type RecordedCall } from '../testing/fakeCore';

afterEach(removeFakeCore);

type Answers = Record<string, unknown | ((args: Record<string, unknown>) => unknown)>;

const smtpOk = { success: true, message: 'SMTP connection established successfully.', serverResponse: null };
const saved = { success: true, message: 'SMTP credential saved securely.', credentialExists: true };
const imapOk = { success: true, message: 'IMAP connection verified.', mailbox: 'INBOX', messageCount: 1234 };

// The core answers each command from the table; a thrown value is the rejection.
function core(answers: Answers): RecordedCall[] {
  return installFakeCore((cmd, args) => {
    if (!(cmd in answers)) throw new Error(`Command ${cmd} not found`);
    const answer = answers[cmd];
    return typeof answer === 'function' ? (answer as (a: Record<string, unknown>) => unknown)(args) : answer;
  });
}

function form(overrides: Partial<SenderAccountFormValues> = {}): SenderAccountFormValues {
  return {
    ...newFormValues(),
    name: 'Sales',
    email: ' Sales@Example.com ',
    smtpHost: ' smtp.example.com ',
    smtpPort: 587,
    smtpSecurity: 'startTls',
    smtpUsername: 'sales@example.com',
    imapHost: 'imap.example.com',
    imapUsername: 'sales@example.com',
    ...overrides,
  };
}

const times = ['2030-01-01T10:00:00.000Z', '2030-01-01T10:00:05.000Z'];

async function run(request: Partial<ConnectionTestRequest> & { values: SenderAccountFormValues }) {
  const progress: ConnectionState[] = [];
  let tick = 0;
  const outcome = await runConnectionTest({
    password: '',
    storedCredentialUsable: false,
    onProgress: (state) => progress.push(state),
    now: () => new Date(times[Math.min(tick++, times.length - 1)]),
    ...request,
  });
  return { outcome, progress };
}

const commands = (calls: RecordedCall[]) => calls.map((call) => call.cmd);

describe('the connection test', () => {
  it('tests a typed password, stores it only then, and connects the mailbox with it', async () => {
    const calls = core({ test_smtp_connection: smtpOk, save_smtp_credential: saved, test_saved_imap_connection: imapOk });
    const { outcome, progress } = await run({ values: form(), password: ' typed secret ' });

    expect(commands(calls)).toEqual(['test_smtp_connection', 'save_smtp_credential', 'test_saved_imap_connection']);
    expect(calls[0].args.configuration).toEqual({
      host: 'smtp.example.com',
      port: 587,
      username: 'sales@example.com',
      password: ' typed secret ',
      security: 'startTls',
      timeoutSeconds: 30,
    });
    // Stored for the SMTP server it was verified with and the mailbox it is about to open.
    expect(calls[1].args).toEqual({
      input: {
        accountKey: 'sales@example.com',
        password: ' typed secret ',
        smtp: { host: 'smtp.example.com', port: 587, username: 'sales@example.com' },
        imap: { host: 'imap.example.com', port: 993, username: 'sales@example.com' },
      },
    });
    // The mailbox test names the account; the password never goes with it.
    expect(calls[2].args).toEqual({
      accountKey: 'sales@example.com',
      configuration: { host: 'imap.example.com', port: 993, username: 'sales@example.com', security: 'implicitTls', timeoutSeconds: 30 },
    });
    expect(progress.map((state) => state.message)).toEqual([
      'Testing the SMTP connection…',
      'SMTP verified. Connecting Mailbox sync automatically with the same secure credential…',
    ]);
    expect(outcome).toEqual({
      kind: 'finished',
      state: {
        status: 'success',
        message: `SMTP connection verified. Mailbox sync connected automatically; ${(1234).toLocaleString()} messages are currently visible in INBOX.`,
      },
      verification: {
        smtpVerified: true,
        smtpVerifiedAt: times[0],
        imapVerified: true,
        imapVerifiedAt: times[1],
        lastMailboxSyncError: undefined,
      },
      storedForHost: 'smtp.example.com',
      replacedCredentialKey: undefined,
    });
  });

  it('without a typed password tests the stored one, with an empty password in the settings', async () => {
    const calls = core({ test_saved_smtp_connection: smtpOk });
    const { outcome, progress } = await run({ values: form({ imapEnabled: false }), storedCredentialUsable: true });
    expect(commands(calls)).toEqual(['test_saved_smtp_connection']);
    expect(calls[0].args).toMatchObject({ accountKey: 'sales@example.com', configuration: { password: '', host: 'smtp.example.com' } });
    expect(progress[0].message).toBe('Testing the saved secure SMTP credential…');
    expect(outcome).toMatchObject({
      kind: 'finished',
      state: { status: 'success', message: 'SMTP connection verified and the credential was stored securely.' },
      verification: { smtpVerified: true, imapVerified: false, imapVerifiedAt: undefined },
      storedForHost: undefined,
    });
  });

  it('a failing check stops the test before any command', async () => {
    const calls = core({});
    const cases: Array<[Partial<SenderAccountFormValues>, string, boolean]> = [
      [{ name: '' }, 'Account name is required.', true],
      [{ smtpHost: '' }, 'SMTP host is required.', true],
      [{ imapUsername: '' }, 'IMAP username is required when Mailbox sync is enabled.', true],
      [{}, 'Enter the SMTP password or app password before testing the connection.', false],
    ];
    for (const [overrides, formError, withPassword] of cases) {
      const { outcome, progress } = await run({ values: form(overrides), password: withPassword ? 'secret' : '' });
      expect(outcome).toEqual({ kind: 'refused', formError });
      expect(progress).toEqual([]);
    }
    expect(calls).toEqual([]);
  });

  it.each<[string, Answers, ConnectionState, Record<string, unknown>]>([
    [
      'an unsuccessful test stores nothing and clears only the SMTP verification',
      { test_smtp_connection: { success: false, message: '', serverResponse: null } },
      { status: 'error', message: 'The SMTP server rejected the connection test.' },
      { smtpVerified: false, smtpVerifiedAt: undefined },
    ],
    [
      'a rejected test shows the core text and clears both verifications',
      {
        test_smtp_connection: () => {
          throw new Error('SMTP connection test failed: 535 5.7.8 Authentication credentials invalid');
        },
      },
      { status: 'error', message: 'SMTP connection test failed: 535 5.7.8 Authentication credentials invalid' },
      { smtpVerified: false, smtpVerifiedAt: undefined, imapVerified: false, imapVerifiedAt: undefined },
    ],
    [
      'a failed save is an error too',
      {
        test_smtp_connection: smtpOk,
        save_smtp_credential: () => {
          throw 'Could not save the SMTP password to secure storage: locked';
        },
      },
      { status: 'error', message: 'Could not save the SMTP password to secure storage: locked' },
      { smtpVerified: false, imapVerified: false },
    ],
    [
      'a rejection without text gets the wrapper fallback',
      {
        test_smtp_connection: () => {
          throw new Error('');
        },
      },
      { status: 'error', message: 'An unknown SMTP error occurred.' },
      { smtpVerified: false },
    ],
  ])('%s', async (_name, answers, state, verification) => {
    const calls = core(answers);
    const { outcome } = await run({ values: form(), password: 'secret' });
    expect(outcome).toMatchObject({ kind: 'finished', state, verification });
    expect(outcome).not.toHaveProperty('storedForHost');
    expect(commands(calls)).not.toContain('test_saved_imap_connection');
  });

  it.each<[string, unknown, string]>([
    ['an unsuccessful mailbox test', { success: false, message: 'IMAP login failed: NO [AUTHENTICATIONFAILED]', mailbox: null, messageCount: null }, 'IMAP login failed: NO [AUTHENTICATIONFAILED]'],
    ['one without a message', { success: false, message: '', mailbox: null, messageCount: null }, 'Mailbox sync could not be verified.'],
  ])('%s keeps SMTP verified and the password stored', async (_name, imapAnswer, note) => {
    core({ test_smtp_connection: smtpOk, save_smtp_credential: saved, test_saved_imap_connection: imapAnswer });
    const { outcome } = await run({ values: form(), password: 'secret' });
    expect(outcome).toMatchObject({
      kind: 'finished',
      state: { status: 'error', message: `SMTP connection verified. ${note}` },
      verification: { smtpVerified: true, smtpVerifiedAt: times[0], imapVerified: false, imapVerifiedAt: undefined, lastMailboxSyncError: note },
      storedForHost: 'smtp.example.com',
    });
  });

  it('a rejected mailbox test and one without a count', async () => {
    core({
      test_saved_smtp_connection: smtpOk,
      test_saved_imap_connection: () => {
        throw new Error('IMAP connection task failed: timed out');
      },
    });
    const rejected = await run({ values: form(), storedCredentialUsable: true });
    expect(rejected.outcome).toMatchObject({ state: { status: 'error', message: 'SMTP connection verified. IMAP connection task failed: timed out' } });

    core({ test_saved_smtp_connection: smtpOk, test_saved_imap_connection: { ...imapOk, messageCount: null } });
    const uncounted = await run({ values: form(), storedCredentialUsable: true });
    expect(uncounted.outcome).toMatchObject({ state: { status: 'success', message: 'SMTP connection verified. Mailbox sync connected automatically.' } });
  });

  it('a renamed sender names its old key for removal and removes nothing itself', async () => {
    const calls = core({ test_smtp_connection: smtpOk, save_smtp_credential: saved });
    const renamed = await run({ values: form({ imapEnabled: false }), password: 'secret', previousEmail: ' OLD@example.com' });
    expect(renamed.outcome).toMatchObject({ kind: 'finished', replacedCredentialKey: 'old@example.com' });
    const same = await run({ values: form({ imapEnabled: false }), password: 'secret', previousEmail: 'sales@EXAMPLE.com' });
    expect(same.outcome).toMatchObject({ kind: 'finished', replacedCredentialKey: undefined });
    expect(commands(calls)).not.toContain('delete_smtp_credential');
  });
});
