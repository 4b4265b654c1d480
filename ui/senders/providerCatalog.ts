// Every provider a sender can name, with its labels and whether this release can send through it,
// and the display texts of the three OAuth providers.

import { connectionMethodOf } from './records';
import type { OAuthProviderId, ProviderDefinition, ProviderId, SenderAccount } from './types';

type Capability = ProviderDefinition['capabilities'][number];

const mailboxCapabilities: Capability[] = ['send', 'receive', 'bounce-detection', 'reply-detection'];
const smtpCapabilities: Capability[] = [...mailboxCapabilities, 'smtp', 'imap'];
const oauthCapabilities: Capability[] = [...mailboxCapabilities, 'oauth', 'api'];

function entry(definition: Omit<ProviderDefinition, 'supportsMultipleAccounts'>): ProviderDefinition {
  return { ...definition, capabilities: [...definition.capabilities], supportsMultipleAccounts: true };
}

export const providerDefinitions: readonly ProviderDefinition[] = [
  entry({
    id: 'smtp',
    label: 'Custom SMTP',
    shortLabel: 'SMTP',
    description: 'Connect any compatible mailbox or SMTP relay with server credentials.',
    transport: 'smtp',
    authentication: 'password',
    availability: 'available',
    capabilities: smtpCapabilities,
    supportsSending: true,
    supportsMailboxSync: true,
    defaultDailyLimit: 100,
  }),
  entry({
    id: 'gmail',
    label: 'Gmail API',
    shortLabel: 'Gmail',
    description: 'Connect Google Workspace or Gmail through secure browser-based OAuth.',
    transport: 'api',
    authentication: 'oauth',
    availability: 'foundation',
    capabilities: oauthCapabilities,
    supportsSending: true,
    supportsMailboxSync: true,
    defaultDailyLimit: 50,
  }),
  entry({
    id: 'yahoo',
    label: 'Yahoo SMTP + IMAP',
    shortLabel: 'Yahoo',
    description: 'Connect Yahoo Mail with SMTP and IMAP using an app password.',
    transport: 'smtp',
    authentication: 'app-password',
    availability: 'available',
    capabilities: smtpCapabilities,
    supportsSending: true,
    supportsMailboxSync: true,
    defaultDailyLimit: 50,
  }),
  entry({
    id: 'icloud',
    label: 'iCloud Mail',
    shortLabel: 'iCloud',
    description: 'Connect Apple iCloud Mail with SMTP and IMAP using an app-specific password.',
    transport: 'smtp',
    authentication: 'app-password',
    availability: 'available',
    capabilities: smtpCapabilities,
    supportsSending: true,
    supportsMailboxSync: true,
    defaultDailyLimit: 50,
  }),
  entry({
    id: 'outlook',
    label: 'Microsoft Graph',
    shortLabel: 'Microsoft',
    description: 'Connect Microsoft 365 or Outlook through secure browser-based OAuth.',
    transport: 'api',
    authentication: 'oauth',
    availability: 'available',
    capabilities: oauthCapabilities,
    supportsSending: true,
    supportsMailboxSync: true,
    defaultDailyLimit: 50,
  }),
  entry({
    id: 'zoho',
    label: 'Zoho Mail API',
    shortLabel: 'Zoho',
    description: 'Connect Zoho Mail through secure browser-based OAuth.',
    transport: 'api',
    authentication: 'oauth',
    availability: 'available',
    capabilities: ['send', 'oauth', 'api'],
    supportsSending: true,
    supportsMailboxSync: false,
    defaultDailyLimit: 50,
  }),
  entry({
    id: 'amazon-ses',
    label: 'Amazon SES',
    shortLabel: 'SES',
    description: 'High-volume transactional and campaign sending through Amazon SES.',
    transport: 'api',
    authentication: 'api-key',
    availability: 'coming-soon',
    capabilities: ['send', 'api'],
    supportsSending: true,
    supportsMailboxSync: false,
    defaultDailyLimit: 1000,
  }),
  entry({
    id: 'sendgrid',
    label: 'SendGrid',
    shortLabel: 'SendGrid',
    description: 'API-based email delivery through a SendGrid account.',
    transport: 'api',
    authentication: 'api-key',
    availability: 'coming-soon',
    capabilities: ['send', 'api'],
    supportsSending: true,
    supportsMailboxSync: false,
    defaultDailyLimit: 1000,
  }),
  entry({
    id: 'mailgun',
    label: 'Mailgun',
    shortLabel: 'Mailgun',
    description: 'API-based email delivery through a Mailgun account.',
    transport: 'api',
    authentication: 'api-key',
    availability: 'coming-soon',
    capabilities: ['send', 'api'],
    supportsSending: true,
    supportsMailboxSync: false,
    defaultDailyLimit: 1000,
  }),
  entry({
    id: 'other',
    label: 'Other Provider',
    shortLabel: 'Other',
    description: 'A custom provider integration reserved for future expansion.',
    transport: 'smtp',
    authentication: 'password',
    availability: 'coming-soon',
    capabilities: ['smtp'],
    supportsSending: false,
    supportsMailboxSync: false,
    defaultDailyLimit: 100,
  }),
];

const byId = new Map<string, ProviderDefinition>(providerDefinitions.map((definition) => [definition.id, definition]));
const otherProvider = byId.get('other') as ProviderDefinition;

export const ProviderCatalog = {
  // An id outside the catalogue (only a damaged record could carry one) reads as "other", which
  // cannot send.
  get(id: ProviderId): ProviderDefinition {
    return byId.get(id) ?? otherProvider;
  },
};

export interface OAuthProviderInfo {
  provider: OAuthProviderId;
  name: string;
  apiLabel: string;
  authorizationLabel: string;
  reconnectLabel: string;
  defaultColor: string;
}

export const oauthProviderInfo: Readonly<Record<OAuthProviderId, OAuthProviderInfo>> = {
  gmail: {
    provider: 'gmail',
    name: 'Google',
    apiLabel: 'Gmail API',
    authorizationLabel: 'Google authorization',
    reconnectLabel: 'Reconnect Google',
    defaultColor: '#4285F4',
  },
  outlook: {
    provider: 'outlook',
    name: 'Microsoft',
    apiLabel: 'Microsoft Graph API',
    authorizationLabel: 'Microsoft authorization',
    reconnectLabel: 'Reconnect Microsoft',
    defaultColor: '#0078D4',
  },
  zoho: {
    provider: 'zoho',
    name: 'Zoho',
    apiLabel: 'Zoho Mail API',
    authorizationLabel: 'Zoho authorization',
    reconnectLabel: 'Reconnect Zoho',
    defaultColor: '#E42527',
  },
};

export function getOAuthProviderInfo(provider: ProviderId): OAuthProviderInfo | undefined {
  return provider === 'gmail' || provider === 'outlook' || provider === 'zoho' ? oauthProviderInfo[provider] : undefined;
}

// "SMTP" for a sender that does not use OAuth, otherwise the API label of its provider.
export function getSenderTransportLabel(account: SenderAccount): string {
  if (connectionMethodOf(account) !== 'oauth') return 'SMTP';
  return getOAuthProviderInfo(account.provider)?.apiLabel ?? 'Email API';
}
