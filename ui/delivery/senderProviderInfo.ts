// What a delivery record and its attempts say about the sender that handled them: the provider,
// a label for the provider and transport, and how the sender authenticates.

import type { ProviderDefinition, ProviderId, SenderAccount } from '../senders';
import type { SenderProviderInfo } from './deliveryTypes';

// From the SMTP host name, first match wins.
const SMTP_HOST_LABELS: ReadonlyArray<[fragments: string[], label: string]> = [
  [['gmail', 'googlemail'], 'Gmail SMTP'],
  [['yahoo'], 'Yahoo SMTP'],
  [['mail.me.com', 'icloud'], 'iCloud SMTP'],
  [['office365', 'outlook', 'hotmail'], 'Microsoft SMTP'],
  [['zoho'], 'Zoho SMTP'],
  [['sendgrid'], 'SendGrid SMTP'],
  [['amazonaws.com', 'amazon ses'], 'Amazon SES SMTP'],
  [['mailgun'], 'Mailgun SMTP'],
];

const SMTP_PROVIDER_LABELS: Record<ProviderId, string> = {
  gmail: 'Gmail SMTP',
  yahoo: 'Yahoo SMTP',
  icloud: 'iCloud SMTP',
  outlook: 'Microsoft SMTP',
  zoho: 'Zoho SMTP',
  smtp: 'Custom SMTP',
  'amazon-ses': 'Amazon SES SMTP',
  sendgrid: 'SendGrid SMTP',
  mailgun: 'Mailgun SMTP',
  other: 'Custom SMTP',
};

const API_PROVIDER_LABELS: Partial<Record<ProviderId, string>> = {
  gmail: 'Gmail API',
  outlook: 'Microsoft Graph API',
  zoho: 'Zoho Mail API',
  'amazon-ses': 'Amazon SES API',
  sendgrid: 'SendGrid API',
  mailgun: 'Mailgun API',
  yahoo: 'Yahoo API',
  icloud: 'iCloud Provider API',
  smtp: 'Provider API',
};

export function senderTransportOf(account: Pick<SenderAccount, 'connectionMethod' | 'oauthConnected'>): 'api' | 'smtp' {
  const method = account.connectionMethod ?? (account.oauthConnected === true ? 'oauth' : 'smtp');
  return method === 'oauth' ? 'api' : 'smtp';
}

export function smtpProviderLabel(provider: ProviderId, smtpHost: string | undefined): string {
  const host = (smtpHost ?? '').trim().toLowerCase();
  if (host !== '') {
    for (const [fragments, label] of SMTP_HOST_LABELS) if (fragments.some((fragment) => host.includes(fragment))) return label;
  }
  return SMTP_PROVIDER_LABELS[provider] ?? 'Custom SMTP';
}

// `definition` is the provider catalogue's entry for the account's provider.
export function senderProviderInfo(
  account: SenderAccount,
  definition: Pick<ProviderDefinition, 'label' | 'authentication'>,
): SenderProviderInfo {
  const transport = senderTransportOf(account);
  let providerLabel: string;
  let authentication: string;
  if (transport === 'api') {
    providerLabel = API_PROVIDER_LABELS[account.provider] ?? definition.label;
    authentication = definition.authentication;
  } else {
    providerLabel = smtpProviderLabel(account.provider, account.smtpHost);
    if (account.provider === 'yahoo' || account.provider === 'icloud') authentication = 'app-password';
    else if (definition.authentication === 'oauth' || definition.authentication === 'api-key') authentication = 'password';
    else authentication = definition.authentication;
  }
  return {
    providerId: account.provider,
    providerLabel,
    transport,
    authentication,
    senderAccountId: account.id,
    senderName: account.name,
    senderEmail: account.email,
  };
}
