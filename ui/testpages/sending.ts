// Test page: drives the sender account store, the SMTP and credential wrappers and the sending
// service against the real core in the real web view, so the end-to-end tests can send through a
// loopback SMTP server and read what came back.

import {
  SecureCredentialService,
  SendingService,
  SmtpService,
  useSenderAccountsStore,
  type OAuthAccountInput,
  type SendEmailResult,
  type SenderAccount,
  type SenderAccountInput,
  type SmtpConfiguration,
} from '../senders';

async function loaded(): Promise<void> {
  await useSenderAccountsStore.persist.whenHydrated();
}

function senderByEmail(email: string): SenderAccount {
  const key = email.trim().toLowerCase();
  const account = useSenderAccountsStore.getState().accounts.find((candidate) => candidate.email === key);
  if (!account) throw new Error(`No sender ${email} in the store.`);
  return account;
}

async function addSmtpSender(input: SenderAccountInput): Promise<SenderAccount> {
  await loaded();
  const added = useSenderAccountsStore.getState().addAccount(input);
  if (!added.success) throw new Error(added.message);
  return senderByEmail(input.email);
}

async function addOAuthSender(input: OAuthAccountInput): Promise<SenderAccount> {
  await loaded();
  const added = useSenderAccountsStore.getState().addOAuthAccount(input);
  if (!added.success) throw new Error(added.message);
  return senderByEmail(input.email);
}

interface MessageSpec {
  from: string;
  toEmail: string;
  subject: string;
  plainText: string;
  html?: string;
}

// Sends as the campaign engine does: the stored record, with its address as From and Reply-To.
async function send(spec: MessageSpec): Promise<SendEmailResult> {
  await loaded();
  const account = senderByEmail(spec.from);
  return SendingService.send({
    account,
    fromName: account.name,
    fromEmail: account.email,
    toEmail: spec.toEmail,
    replyToEmail: account.email,
    subject: spec.subject,
    plainText: spec.plainText,
    html: spec.html,
  });
}

async function readiness(email: string): Promise<unknown> {
  await loaded();
  const { ready, code, message, health } = SendingService.checkReadiness(senderByEmail(email));
  return { ready, code, message, health };
}

async function verify(email: string): Promise<unknown> {
  await loaded();
  return SendingService.verifyConnection(senderByEmail(email));
}

// Runs a wrapper and hands back its answer or its error text, so the test sees both alike.
async function settled<T>(run: () => Promise<T>): Promise<{ ok: true; value: T } | { ok: false; error: string }> {
  try {
    return { ok: true, value: await run() };
  } catch (error) {
    return { ok: false, error: error instanceof Error ? error.message : String(error) };
  }
}

export interface SendingTestApi {
  addSmtpSender(input: SenderAccountInput): Promise<SenderAccount>;
  addOAuthSender(input: OAuthAccountInput): Promise<SenderAccount>;
  saveCredential(email: string, password: string): Promise<unknown>;
  credentialExists(email: string): Promise<unknown>;
  removeCredential(email: string): Promise<unknown>;
  testConnection(configuration: SmtpConfiguration): Promise<unknown>;
  send(spec: MessageSpec): Promise<SendEmailResult>;
  readiness(email: string): Promise<unknown>;
  verify(email: string): Promise<unknown>;
}

const api: SendingTestApi = {
  addSmtpSender,
  addOAuthSender,
  saveCredential: (email, password) => settled(() => SecureCredentialService.save(email, password)),
  credentialExists: (email) => settled(() => SecureCredentialService.exists(email)),
  removeCredential: (email) => settled(() => SecureCredentialService.remove(email)),
  testConnection: (configuration) => settled(() => SmtpService.testConnection(configuration)),
  send,
  readiness,
  verify,
};

(window as unknown as { velmoraTest: SendingTestApi }).velmoraTest = api;
document.body.dataset.ready = 'true';
