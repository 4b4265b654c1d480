// Senders for the test pages: an SMTP sender added to the real sender store (or the saved one
// found) with its password stored through the real core.

import { SecureCredentialService, useSenderAccountsStore, type SenderAccount, type SenderAccountInput } from '../senders';

export function senderByEmail(email: string): SenderAccount {
  const key = email.trim().toLowerCase();
  const account = useSenderAccountsStore.getState().accounts.find((candidate) => candidate.email === key);
  if (!account) throw new Error(`No sender ${email} in the store.`);
  return account;
}

export async function addSender(input: SenderAccountInput, password: string): Promise<SenderAccount> {
  await useSenderAccountsStore.persist.whenHydrated();
  const existing = useSenderAccountsStore.getState().accounts.find((account) => account.email === input.email.trim().toLowerCase());
  if (!existing) {
    const added = useSenderAccountsStore.getState().addAccount(input);
    if (!added.success) throw new Error(added.message);
  }
  // Bound to the sender's SMTP server, as the account form stores it after a connection test.
  const smtp =
    input.smtpHost && input.smtpPort ? { host: input.smtpHost, port: input.smtpPort, username: input.smtpUsername ?? input.email } : undefined;
  const saved = await SecureCredentialService.save(input.email, password, { smtp });
  if (!saved.success) throw new Error(saved.message);
  return senderByEmail(input.email);
}
