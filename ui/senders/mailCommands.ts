// The interface layer's only callers of the core's SMTP, stored-credential and IMAP commands.
// Settings are checked before any command; a rejected command becomes an Error with its text; a
// result whose `success` is false is handed back as it came.

import { invoke } from '../platform/bridge';
import { withCommandFailure } from './commandFailure';
import { noteSmtpCredential } from './credentialState';
import { normalizeImapConfiguration, normalizeSmtpConfiguration, validateImapConfiguration, validateSmtpConfiguration } from './mailSettings';
import type {
  CredentialCommandResult,
  CredentialServers,
  HandOverTag,
  ImapCommandResult,
  ImapConfiguration,
  SmtpCommandResult,
  SmtpConfiguration,
  SmtpTestEmailInput,
} from './mailTypes';

const smtpFallback = 'An unknown SMTP error occurred.';
const credentialFallback = 'An unknown secure credential error occurred.';
const imapFallback = 'An unknown IMAP error occurred.';

// The account name of a sender's stored password: its address trimmed and lower-cased.
export function credentialAccountKey(address: string): string {
  const key = (typeof address === 'string' ? address : '').trim().toLowerCase();
  if (key === '') throw new Error('Credential account key is required.');
  return key;
}

// Drops keys whose value is undefined, so that absent optional fields stay out of the JSON.
export function withoutUndefined<T extends object>(record: T): T {
  return Object.fromEntries(Object.entries(record).filter(([, value]) => value !== undefined)) as T;
}

// The configuration with its password blanked: the core then uses the stored password.
function withStoredPassword(configuration: SmtpConfiguration): SmtpConfiguration {
  return { ...configuration, password: '' };
}

export const SmtpService = {
  // Tests settings with a typed password that is not stored anywhere.
  async testConnection(configuration: SmtpConfiguration): Promise<SmtpCommandResult> {
    validateSmtpConfiguration(configuration);
    const normalized = normalizeSmtpConfiguration(configuration);
    return withCommandFailure(() => invoke<SmtpCommandResult>('test_smtp_connection', { configuration: normalized }), smtpFallback);
  },
};

export const SecureCredentialService = {
  // The password is stored for the servers it was entered for (both absent: bound by its first use).
  async save(address: string, password: string, servers: CredentialServers = {}): Promise<CredentialCommandResult> {
    const accountKey = credentialAccountKey(address);
    if (typeof password !== 'string' || password === '') throw new Error('Account password or app password cannot be empty.');
    const input = withoutUndefined({ accountKey, password, smtp: servers.smtp, imap: servers.imap });
    const result = await withCommandFailure(() => invoke<CredentialCommandResult>('save_smtp_credential', { input }), credentialFallback);
    if (result.success === true) noteSmtpCredential(accountKey, true);
    return result;
  },

  async exists(address: string): Promise<CredentialCommandResult> {
    const accountKey = credentialAccountKey(address);
    const result = await withCommandFailure(() => invoke<CredentialCommandResult>('has_smtp_credential', { input: { accountKey } }), credentialFallback);
    if (result.success === true && typeof result.credentialExists === 'boolean') noteSmtpCredential(accountKey, result.credentialExists);
    return result;
  },

  async remove(address: string): Promise<CredentialCommandResult> {
    const accountKey = credentialAccountKey(address);
    const result = await withCommandFailure(() => invoke<CredentialCommandResult>('delete_smtp_credential', { input: { accountKey } }), credentialFallback);
    if (result.success === true) noteSmtpCredential(accountKey, false);
    return result;
  },

  // The configuration goes as the caller built it; only its password is blanked.
  async testSavedConnection(address: string, configuration: SmtpConfiguration): Promise<SmtpCommandResult> {
    const accountKey = credentialAccountKey(address);
    return withCommandFailure(
      () => invoke<SmtpCommandResult>('test_saved_smtp_connection', { accountKey, configuration: withStoredPassword(configuration) }),
      credentialFallback,
    );
  },

  async sendTestEmail(address: string, input: SmtpTestEmailInput, handOver?: HandOverTag): Promise<SmtpCommandResult> {
    const accountKey = credentialAccountKey(address);
    const sent = withoutUndefined({ ...input, configuration: withStoredPassword(input.configuration) });
    const args = handOver ? { accountKey, input: sent, handOver } : { accountKey, input: sent };
    return withCommandFailure(() => invoke<SmtpCommandResult>('send_saved_smtp_test_email', args), credentialFallback);
  },
};

export const ImapService = {
  // Logs in with the SMTP password stored under the same address.
  async testSavedConnection(address: string, configuration: ImapConfiguration): Promise<ImapCommandResult> {
    validateImapConfiguration(configuration);
    const accountKey = credentialAccountKey(address);
    const normalized = normalizeImapConfiguration(configuration);
    return withCommandFailure(() => invoke<ImapCommandResult>('test_saved_imap_connection', { accountKey, configuration: normalized }), imapFallback);
  },
};
