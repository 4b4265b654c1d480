// A sender is deleted only after its secret is gone from the core's secure store: the SMTP
// password of an SMTP sender, the OAuth credential of its provider for an OAuth sender.

import { GoogleOAuthService, MicrosoftOAuthService, ZohoOAuthService } from './oauth';
import { failureText } from './commandFailure';
import { SecureCredentialService } from './mailCommands';
import { connectionMethodOf } from './records';
import type { SenderAccount } from './types';

// A sender whose secret could not be removed, and why.
export interface BulkDeletionFailure {
  accountId: string;
  name: string;
  email: string;
  message: string;
}

export const credentialRemovalFallback = 'Could not remove the secure sender credential.';

// Asks the secure store whether each SMTP sender's password is there; the answers land in the
// credential state every view reads. A check that fails leaves what was known.
export async function refreshSmtpCredentials(accounts: readonly SenderAccount[]): Promise<void> {
  const addresses = new Set(accounts.filter((account) => connectionMethodOf(account) === 'smtp' && account.email.trim() !== '').map((account) => account.email));
  await Promise.all([...addresses].map((address) => SecureCredentialService.exists(address).catch(() => undefined)));
}

// Resolves once the secret is removed (or was never there); throws when it could not be.
export async function removeSenderCredential(account: SenderAccount): Promise<void> {
  if (connectionMethodOf(account) === 'smtp') {
    await SecureCredentialService.remove(account.email);
    return;
  }
  if (account.provider === 'gmail') await GoogleOAuthService.remove(account.email);
  else if (account.provider === 'outlook') await MicrosoftOAuthService.deleteCredential(account.email);
  else if (account.provider === 'zoho') await ZohoOAuthService.deleteCredential(account.email);
  else throw new Error('Secure credential removal is not implemented for this OAuth provider yet.');
}

// Removes each sender's secret and then its record, one sender after another; a sender whose
// secret stays keeps its record and is reported.
export async function deleteSendersWithCredentials(
  accounts: readonly SenderAccount[],
  deleteAccount: (id: string) => void,
  remove: (account: SenderAccount) => Promise<void> = removeSenderCredential,
): Promise<BulkDeletionFailure[]> {
  const failures: BulkDeletionFailure[] = [];
  for (const account of accounts) {
    try {
      await remove(account);
    } catch (error) {
      failures.push({ accountId: account.id, name: account.name, email: account.email, message: failureText(error, credentialRemovalFallback) });
      continue;
    }
    deleteAccount(account.id);
  }
  return failures;
}
