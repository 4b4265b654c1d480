// The only road from the interface layer to a sender's transport: whether a sender may send now,
// which transport it sends through, and the send and connection check themselves. No state; a
// refusal is always a result.

import type { SendEmailRequest, SendEmailResult, SendingTransport } from './mailTypes';
import { ProviderCatalog } from './providerCatalog';
import { GmailApiTransport, MicrosoftGraphTransport, SmtpSendingTransport, ZohoMailApiTransport } from './sendingTransports';
import type { ConnectionVerificationResult, ProviderDefinition, SenderAccount, SenderReadiness, SenderReadinessHealth } from './types';
import { isBlank } from '../kit';

const smtpTransport = new SmtpSendingTransport();
const gmailTransport = new GmailApiTransport();
const microsoftTransport = new MicrosoftGraphTransport();
const zohoTransport = new ZohoMailApiTransport();

export function hasCompleteSmtpSettings(account: SenderAccount): boolean {
  return !isBlank(account.smtpHost) && !!account.smtpPort && !isBlank(account.smtpUsername) && !!account.smtpSecurity;
}

function methodOf(account: SenderAccount): string {
  return account.connectionMethod ?? 'smtp';
}

// The first rule that applies decides; the order matters (a sender at its daily limit reports
// the limit even when it is also disconnected).
export function checkReadiness(account: SenderAccount): SenderReadiness {
  const provider: ProviderDefinition = ProviderCatalog.get(account.provider);
  const verdict = (ready: boolean, code: string, health: SenderReadinessHealth, message: string): SenderReadiness => ({
    ready,
    code,
    message,
    health,
    account,
    provider,
  });

  if (account.sentToday >= account.dailyLimit) {
    return verdict(false, 'daily-limit-reached', 'daily-limit-reached', 'This sender has reached its daily sending limit.');
  }
  if (account.status === 'error') {
    return verdict(false, 'account-error', 'configuration-error', 'This sender account needs attention before it can send.');
  }
  if (account.status !== 'connected') return verdict(false, 'account-disconnected', 'disconnected', 'This sender account is disconnected.');
  if (provider.availability === 'coming-soon') {
    return verdict(false, 'provider-not-available', 'disabled', `${provider.label} is not available in this Velmora release.`);
  }

  if (methodOf(account) === 'oauth') {
    if (account.provider !== 'gmail' && account.provider !== 'outlook' && account.provider !== 'zoho') {
      return verdict(false, 'provider-not-implemented', 'disabled', `${provider.label} does not support OAuth sending in Velmora.`);
    }
    if (!account.oauthConnected) {
      return verdict(false, 'oauth-disconnected', 'needs-reauthentication', `${provider.shortLabel} OAuth sender must be reconnected before sending.`);
    }
    if (isBlank(account.oauthProviderAccountId)) {
      return verdict(
        false,
        'oauth-credential-missing',
        'needs-reauthentication',
        `${provider.shortLabel} sender is missing its OAuth account metadata. Reconnect the account.`,
      );
    }
    return verdict(true, 'ready', 'healthy', `${provider.label} sender is ready.`);
  }

  if (!account.smtpEnabled) return verdict(false, 'smtp-disabled', 'disabled', 'SMTP sending is disabled for this sender account.');
  if (!account.smtpVerified) {
    return verdict(false, 'smtp-unverified', 'configuration-error', 'The SMTP connection must be verified before sending.');
  }
  if (!hasCompleteSmtpSettings(account)) {
    return verdict(false, 'smtp-configuration-incomplete', 'configuration-error', 'The SMTP configuration is incomplete.');
  }
  return verdict(true, 'ready', 'healthy', 'This sender account is ready.');
}

export function getTransport(account: SenderAccount): SendingTransport | undefined {
  const method = methodOf(account);
  if (method === 'smtp') return smtpTransport;
  if (method !== 'oauth') return undefined;
  if (account.provider === 'gmail') return gmailTransport;
  if (account.provider === 'outlook') return microsoftTransport;
  if (account.provider === 'zoho') return zohoTransport;
  return undefined;
}

// Never rejects. A sender that is not ready is refused without calling the core; only the two
// OAuth reconnection cases are refused as "authentication".
export async function send(request: SendEmailRequest): Promise<SendEmailResult> {
  const readiness = checkReadiness(request.account);
  if (!readiness.ready) {
    return {
      success: false,
      message: readiness.message,
      errorType: readiness.health === 'needs-reauthentication' ? 'authentication' : 'provider',
    };
  }
  const transport = getTransport(request.account);
  if (!transport) {
    return { success: false, message: `${readiness.provider.label} does not have a registered sending transport.`, errorType: 'provider' };
  }
  return transport.sendEmail(request);
}

// The transport's own check; readiness is not consulted here.
export async function verifyConnection(account: SenderAccount): Promise<ConnectionVerificationResult> {
  const transport = getTransport(account);
  if (!transport) return { success: false, message: 'No provider transport is registered for this sender.' };
  return transport.verifyConnection(account);
}

export const SendingService = { checkReadiness, send, getTransport, verifyConnection };
