// The four ways a message leaves the interface layer: SMTP with the sender's stored password, and
// the Gmail API, Microsoft Graph and Zoho Mail with its stored OAuth credential. A transport holds
// no state and no secret; it names the sender by its address, and every failure comes back as a
// result with its class, never as a rejection.

import { GoogleOAuthService, MicrosoftOAuthService, ZohoOAuthService, type ProviderSendEmailResult } from './oauth';
import { failureText } from './commandFailure';
import {
  classifyGmailApiFailure,
  classifyMicrosoftGraphFailure,
  classifySmtpFailure,
  classifyZohoMailFailure,
} from './failureClassifiers';
import { SecureCredentialService, withoutUndefined } from './mailCommands';
import type { HandOverTag, SendEmailFields, SendEmailRequest, SendEmailResult, SendingTransport, SmtpConfiguration } from './mailTypes';
import type { ConnectionVerificationResult, SendErrorType, SenderAccount } from './types';
import { isBlank } from '../kit';

// The core's answer to a send whose hand-over could not be noted (a full disk): nothing was sent.
const NOT_HANDED_OVER = 'Velmora did not send this message because it could not note the hand-over first';

export function notHandedOver(message: string): boolean {
  return message.startsWith(NOT_HANDED_OVER);
}

// The nine fields of the request as the command's input; absent optional fields are left out.
export function sendFieldsOf(request: SendEmailRequest): SendEmailFields {
  return withoutUndefined<SendEmailFields>({
    fromName: request.fromName,
    fromEmail: request.fromEmail,
    toName: request.toName,
    toEmail: request.toEmail,
    replyToEmail: request.replyToEmail,
    subject: request.subject,
    plainText: request.plainText,
    html: request.html,
    attachments: request.attachments,
  });
}

// The sender's stored SMTP settings with an empty password, so that the core uses the password
// stored under the sender's address.
export function savedSmtpConfigurationFor(account: SenderAccount): SmtpConfiguration {
  if (!account.smtpVerified) throw new Error('The selected Sender Account has not passed SMTP verification.');
  if (isBlank(account.smtpHost) || !account.smtpPort || isBlank(account.smtpUsername) || !account.smtpSecurity) {
    throw new Error('The selected Sender Account has an incomplete SMTP configuration.');
  }
  return {
    host: account.smtpHost as string,
    port: account.smtpPort,
    username: account.smtpUsername as string,
    password: '',
    security: account.smtpSecurity,
    timeoutSeconds: 30,
  };
}

function failed(message: string, errorType: SendErrorType): SendEmailResult {
  return { success: false, message, errorType };
}

export class SmtpSendingTransport implements SendingTransport {
  readonly id = 'smtp' as const;

  async sendEmail(request: SendEmailRequest): Promise<SendEmailResult> {
    try {
      const configuration = savedSmtpConfigurationFor(request.account);
      const result = await SecureCredentialService.sendTestEmail(request.account.email, { configuration, ...sendFieldsOf(request) }, request.handOver);
      const outcome: SendEmailResult = { success: result.success, message: result.message, serverResponse: result.serverResponse ?? null };
      if (!result.success) outcome.errorType = classifySmtpFailure(result.message);
      return outcome;
    } catch (reason) {
      const message = failureText(reason, 'An unknown SMTP delivery error occurred.');
      return failed(message, classifySmtpFailure(message));
    }
  }

  async verifyConnection(account: SenderAccount): Promise<ConnectionVerificationResult> {
    try {
      savedSmtpConfigurationFor(account);
      const stored = await SecureCredentialService.exists(account.email);
      if (!(stored.success === true && stored.credentialExists === true)) {
        throw new Error('No secure SMTP credential is stored for the selected Sender Account.');
      }
      return {
        success: true,
        message: 'The SMTP sender is configured and has a saved credential.',
        profile: { email: account.email, name: account.name },
      };
    } catch (reason) {
      return { success: false, message: failureText(reason, 'The SMTP sender could not be verified.') };
    }
  }
}

interface ProfileResult {
  success: boolean;
  message: string;
  email: string;
  name: string;
  providerAccountId: string;
}

interface ProviderApi {
  id: 'gmail-api' | 'microsoft-graph-api' | 'zoho-mail-api';
  send(address: string, input: SendEmailFields, handOver?: HandOverTag): Promise<ProviderSendEmailResult>;
  verify(address: string): Promise<ProfileResult>;
  classify(failure: string): SendErrorType;
  sendFallback: string;
  verifyFallback: string;
}

// One pattern for the three provider APIs: the sender's address and the nine fields go to the
// provider's send command; its failure texts go through the provider's own classifier.
class ProviderApiTransport implements SendingTransport {
  readonly id: ProviderApi['id'];

  constructor(private readonly api: ProviderApi) {
    this.id = api.id;
  }

  async sendEmail(request: SendEmailRequest): Promise<SendEmailResult> {
    try {
      const result = await this.api.send(request.account.email, sendFieldsOf(request), request.handOver);
      const outcome: SendEmailResult = { success: result.success, message: result.message, serverResponse: result.serverResponse ?? null };
      if (typeof result.providerMessageId === 'string') outcome.providerMessageId = result.providerMessageId;
      if (!result.success) outcome.errorType = this.api.classify(result.message);
      return outcome;
    } catch (reason) {
      const message = failureText(reason, this.api.sendFallback);
      return failed(message, this.api.classify(message));
    }
  }

  async verifyConnection(account: SenderAccount): Promise<ConnectionVerificationResult> {
    try {
      const result = await this.api.verify(account.email);
      const outcome: ConnectionVerificationResult = { success: result.success, message: result.message };
      if (result.success) outcome.profile = { email: result.email, name: result.name, providerAccountId: result.providerAccountId };
      return outcome;
    } catch (reason) {
      return { success: false, message: failureText(reason, this.api.verifyFallback) };
    }
  }
}

export class GmailApiTransport extends ProviderApiTransport {
  constructor() {
    super({
      id: 'gmail-api',
      send: (address, input, handOver) => GoogleOAuthService.sendEmail(address, input, handOver),
      verify: (address) => GoogleOAuthService.verify(address),
      classify: classifyGmailApiFailure,
      sendFallback: 'An unknown Gmail API delivery error occurred.',
      verifyFallback: 'The Gmail OAuth connection could not be verified.',
    });
  }
}

export class MicrosoftGraphTransport extends ProviderApiTransport {
  constructor() {
    super({
      id: 'microsoft-graph-api',
      send: (address, input, handOver) => MicrosoftOAuthService.sendEmail(address, input, handOver),
      verify: (address) => MicrosoftOAuthService.verify(address),
      classify: classifyMicrosoftGraphFailure,
      sendFallback: 'An unknown Microsoft Graph delivery error occurred.',
      verifyFallback: 'The Microsoft Graph connection could not be verified.',
    });
  }
}

export class ZohoMailApiTransport extends ProviderApiTransport {
  constructor() {
    super({
      id: 'zoho-mail-api',
      send: (address, input, handOver) => ZohoOAuthService.sendEmail(address, input, handOver),
      verify: (address) => ZohoOAuthService.verify(address),
      classify: classifyZohoMailFailure,
      sendFallback: 'An unknown Zoho Mail API delivery error occurred.',
      verifyFallback: 'The Zoho OAuth connection could not be verified.',
    });
  }
}
