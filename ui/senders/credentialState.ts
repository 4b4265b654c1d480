// Whether the core's secure store holds each SMTP sender's password, as last seen: the one place
// every view reads it from. Every check, save and removal of a password through
// `SecureCredentialService` updates it, so the Sender Accounts page, the sender health and the
// campaign preflight agree. A sender record never holds this: the password can go missing (a new
// keyring) without any change to the record.

import { create } from 'zustand';
import { useSenderAccountsStore } from './senderAccountsStore';
import { connectionMethodOf } from './records';
import type { SenderAccount, SenderReadiness } from './types';

export type CredentialPresence = 'stored' | 'missing' | 'unknown';

export const MISSING_SMTP_CREDENTIAL_MESSAGE = 'No secure SMTP credential is stored for the selected Sender Account.';
export const STORED_SMTP_CREDENTIAL_MESSAGE = 'A secure SMTP credential is stored for this sender account.';

interface CredentialState {
  // By account key (the trimmed, lower-cased address): true when stored, false when missing.
  stored: Readonly<Record<string, boolean>>;
}

export const useSmtpCredentialStore = create<CredentialState>(() => ({ stored: {} }));

function keyOf(address: string): string {
  return address.trim().toLowerCase();
}

// A failed preflight that only said the password was missing no longer holds once it is stored
// again: the sender's record stops reporting it.
function clearMissingCredentialFailures(key: string): void {
  const senders = useSenderAccountsStore.getState();
  for (const account of senders.accounts) {
    if (connectionMethodOf(account) !== 'smtp' || keyOf(account.email) !== key) continue;
    if (account.lastPreflightSuccessful === false && account.lastPreflightMessage === MISSING_SMTP_CREDENTIAL_MESSAGE) {
      senders.recordPreflightResult(account.id, { success: true, message: STORED_SMTP_CREDENTIAL_MESSAGE });
    }
  }
}

// Records what the secure store answered for an address.
export function noteSmtpCredential(address: string, stored: boolean): void {
  const key = keyOf(address);
  if (key === '') return;
  if (useSmtpCredentialStore.getState().stored[key] !== stored) {
    useSmtpCredentialStore.setState((state) => ({ stored: { ...state.stored, [key]: stored } }));
  }
  if (stored) clearMissingCredentialFailures(key);
}

export function credentialPresence(account: SenderAccount, stored: Readonly<Record<string, boolean>>): CredentialPresence {
  const known = stored[keyOf(account.email)];
  return known === undefined ? 'unknown' : known ? 'stored' : 'missing';
}

// Whether an SMTP sender is known to have lost its password. OAuth senders are not judged here.
export function smtpCredentialMissing(account: SenderAccount, stored: Readonly<Record<string, boolean>>): boolean {
  return connectionMethodOf(account) === 'smtp' && credentialPresence(account, stored) === 'missing';
}

// The readiness of a sender with its password taken into account: a sender whose record is ready
// but whose password is missing cannot send.
export function withCredential(readiness: SenderReadiness, stored: Readonly<Record<string, boolean>>): SenderReadiness {
  if (!readiness.ready || !smtpCredentialMissing(readiness.account, stored)) return readiness;
  return { ...readiness, ready: false, code: 'smtp-credential-missing', health: 'configuration-error', message: MISSING_SMTP_CREDENTIAL_MESSAGE };
}
