// What the interface layer hands the core's mail commands, what those commands answer, and what
// a send through the sending service takes and gives back.

import type { ConnectionVerificationResult, ImapSecurity, SendErrorType, SenderAccount, SmtpSecurity } from './types';

export interface SmtpConfiguration {
  host: string;
  port: number;
  username: string;
  password: string;
  security: SmtpSecurity;
  timeoutSeconds?: number;
}

export interface ImapConfiguration {
  host: string;
  port: number;
  username: string;
  security: ImapSecurity;
  timeoutSeconds?: number;
}

// One file to attach, named by its path; the core checks it again before every send.
export interface EmailAttachmentInput {
  id: string;
  name: string;
  path: string;
  size: number;
  contentType: string;
}

// The nine fields every transport sends.
export interface SendEmailFields {
  fromName: string;
  fromEmail: string;
  toName?: string;
  toEmail: string;
  replyToEmail?: string;
  subject: string;
  plainText: string;
  html?: string;
  attachments?: EmailAttachmentInput[];
}

// The SMTP send input: the configuration first, then the nine fields.
export interface SmtpTestEmailInput extends SendEmailFields {
  configuration: SmtpConfiguration;
}

export interface SmtpCommandResult {
  success: boolean;
  message: string;
  serverResponse: string | null;
}

// A server a password is entered for. The core keeps the stored password for these servers only:
// another host, port or user name needs the password typed again.
export interface CredentialServer {
  host: string;
  port: number;
  username: string;
}

export interface CredentialServers {
  smtp?: CredentialServer;
  imap?: CredentialServer;
}

export interface CredentialCommandResult {
  success: boolean;
  message: string;
  credentialExists: boolean;
}

export interface ImapCommandResult {
  success: boolean;
  message: string;
  mailbox: string | null;
  messageCount: number | null;
}

// The campaign record a send belongs to. The core notes, just before the end of the message reaches
// the server, that this attempt is being handed over, so that a run interrupted meanwhile can tell
// a message that may have been delivered from one that never left.
export interface HandOverTag {
  campaignId: string;
  run: string;
  recordId: string;
  recipientEmail: string;
  attempt: number;
}

export interface SendEmailRequest extends SendEmailFields {
  account: SenderAccount;
  handOver?: HandOverTag;
}

export interface SendEmailResult {
  success: boolean;
  message: string;
  providerMessageId?: string;
  // null when the command answered without one; absent when no command answer came back.
  serverResponse?: string | null;
  errorType?: SendErrorType;
}

// One way out of the interface layer. Neither operation rejects: a failure is a result.
export interface SendingTransport {
  readonly id: 'smtp' | 'gmail-api' | 'microsoft-graph-api' | 'zoho-mail-api';
  sendEmail(request: SendEmailRequest): Promise<SendEmailResult>;
  verifyConnection(account: SenderAccount): Promise<ConnectionVerificationResult>;
}
