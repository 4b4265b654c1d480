import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeCore, removeFakeCore } from '../testing/fakeCore';
import { MISSING_SMTP_CREDENTIAL_MESSAGE, smtpCredentialMissing, useSmtpCredentialStore, withCredential } from './credentialState';
import { SecureCredentialService } from './mailCommands';
import { refreshSmtpCredentials } from './senderCredentials';
import { useSenderAccountsStore } from './senderAccountsStore';
import { checkReadiness } from './sendingService';
import { senderAccount } from '../testing/senderFixtures';
import type { SenderAccount } from './types';

// The keyring as the fake core keeps it: account key -> password.
let keyring: Map<string, string>;

beforeEach(() => {
  keyring = new Map();
  useSmtpCredentialStore.setState({ stored: {} });
  installFakeCore((cmd, args) => {
    const input = args.input as { accountKey: string; password?: string };
    if (cmd === 'save_smtp_credential') keyring.set(input.accountKey, input.password ?? '');
    else if (cmd === 'delete_smtp_credential') keyring.delete(input.accountKey);
    else if (cmd !== 'has_smtp_credential') throw new Error(`unexpected ${cmd}`);
    return { success: true, message: '', credentialExists: keyring.has(input.accountKey) };
  });
});

afterEach(() => {
  removeFakeCore();
  useSenderAccountsStore.setState({ accounts: [] });
});

const stored = () => useSmtpCredentialStore.getState().stored;

describe("the one record of each SMTP sender's stored password", () => {
  it('follows every check, save and removal through the secure credential commands', async () => {
    const sender = senderAccount({ email: 'Sales@Example.com' });
    expect(smtpCredentialMissing(sender, stored())).toBe(false); // not known yet

    await refreshSmtpCredentials([sender]);
    expect(smtpCredentialMissing(sender, stored())).toBe(true);

    await SecureCredentialService.save('sales@example.com', 'secret');
    expect(smtpCredentialMissing(sender, stored())).toBe(false);

    keyring.clear(); // a new keyring: nothing in the app changed
    await SecureCredentialService.exists('sales@example.com');
    expect(smtpCredentialMissing(sender, stored())).toBe(true);

    await SecureCredentialService.save('sales@example.com', 'secret');
    await SecureCredentialService.remove('sales@example.com');
    expect(smtpCredentialMissing(sender, stored())).toBe(true);
  });

  it('makes a ready SMTP sender not ready while its password is missing; OAuth senders are not judged by it', () => {
    const smtp = senderAccount({ email: 'sales@example.com' });
    const oauth: SenderAccount = { ...senderAccount({ email: 'sales@example.com' }), connectionMethod: 'oauth', provider: 'gmail', oauthConnected: true, oauthProviderAccountId: 'g-1' };
    expect(checkReadiness(smtp).ready).toBe(true);
    const missing = { 'sales@example.com': false };
    expect(withCredential(checkReadiness(smtp), missing)).toMatchObject({ ready: false, code: 'smtp-credential-missing', message: MISSING_SMTP_CREDENTIAL_MESSAGE });
    expect(withCredential(checkReadiness(smtp), { 'sales@example.com': true }).ready).toBe(true);
    expect(withCredential(checkReadiness(oauth), missing).ready).toBe(true);
  });

  it('a failed preflight that only found the password missing ends when the password is stored again', async () => {
    useSenderAccountsStore.setState({ accounts: [] });
    const result = useSenderAccountsStore.getState().addAccount({ ...senderAccount({ email: 'sales@example.com' }) });
    expect(result.success).toBe(true);
    const other = useSenderAccountsStore.getState().addAccount({ ...senderAccount({ email: 'other@example.com' }) });
    expect(other.success).toBe(true);
    const [second, first] = useSenderAccountsStore.getState().accounts;
    useSenderAccountsStore.getState().recordPreflightResult(first.id, { success: false, message: MISSING_SMTP_CREDENTIAL_MESSAGE });
    useSenderAccountsStore.getState().recordPreflightResult(second.id, { success: false, message: 'Connection refused' });

    await SecureCredentialService.save('sales@example.com', 'secret');
    await SecureCredentialService.save('other@example.com', 'secret');
    const [afterSecond, afterFirst] = useSenderAccountsStore.getState().accounts;
    expect(afterFirst).toMatchObject({ lastPreflightSuccessful: true, healthStatus: 'healthy' });
    expect(afterFirst.lastPreflightMessage).not.toBe(MISSING_SMTP_CREDENTIAL_MESSAGE);
    // Another failure is not the password's: it stays.
    expect(afterSecond).toMatchObject({ lastPreflightSuccessful: false, lastPreflightMessage: 'Connection refused', healthStatus: 'needs-attention' });
  });
});
