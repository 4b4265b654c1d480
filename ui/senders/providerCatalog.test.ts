import { describe, expect, it } from 'vitest';
import { getOAuthProviderInfo, getSenderTransportLabel, ProviderCatalog, providerDefinitions } from './providerCatalog';
import { senderAccount } from '../testing/senderFixtures';
import type { ProviderId } from './types';

describe('provider catalogue', () => {
  it('lists every provider once, in catalogue order', () => {
    expect(providerDefinitions.map((definition) => definition.id)).toEqual([
      'smtp',
      'gmail',
      'yahoo',
      'icloud',
      'outlook',
      'zoho',
      'amazon-ses',
      'sendgrid',
      'mailgun',
      'other',
    ]);
  });

  it.each<[ProviderId, string, string, string, string]>([
    ['smtp', 'Custom SMTP', 'SMTP', 'password', 'available'],
    ['gmail', 'Gmail API', 'Gmail', 'oauth', 'foundation'],
    ['yahoo', 'Yahoo SMTP + IMAP', 'Yahoo', 'app-password', 'available'],
    ['icloud', 'iCloud Mail', 'iCloud', 'app-password', 'available'],
    ['outlook', 'Microsoft Graph', 'Microsoft', 'oauth', 'available'],
    ['zoho', 'Zoho Mail API', 'Zoho', 'oauth', 'available'],
    ['amazon-ses', 'Amazon SES', 'SES', 'api-key', 'coming-soon'],
    ['sendgrid', 'SendGrid', 'SendGrid', 'api-key', 'coming-soon'],
    ['mailgun', 'Mailgun', 'Mailgun', 'api-key', 'coming-soon'],
    ['other', 'Other Provider', 'Other', 'password', 'coming-soon'],
  ])('%s', (id, label, shortLabel, authentication, availability) => {
    const definition = ProviderCatalog.get(id);
    expect({ id: definition.id, label: definition.label, shortLabel: definition.shortLabel, authentication: definition.authentication, availability: definition.availability }).toEqual({
      id,
      label,
      shortLabel,
      authentication,
      availability,
    });
    expect(definition.supportsMultipleAccounts).toBe(true);
  });

  it('only "other" cannot send, and a changed entry does not change another', () => {
    expect(providerDefinitions.filter((definition) => !definition.supportsSending).map((definition) => definition.id)).toEqual(['other']);
    ProviderCatalog.get('yahoo').capabilities.push('api');
    expect(ProviderCatalog.get('icloud').capabilities).not.toContain('api');
    ProviderCatalog.get('yahoo').capabilities.pop();
  });
});

describe('OAuth provider texts', () => {
  it.each<[ProviderId, string | undefined]>([
    ['gmail', 'Gmail API'],
    ['outlook', 'Microsoft Graph API'],
    ['zoho', 'Zoho Mail API'],
    ['smtp', undefined],
    ['yahoo', undefined],
  ])('%s', (provider, apiLabel) => {
    expect(getOAuthProviderInfo(provider)?.apiLabel).toBe(apiLabel);
  });

  it('reconnect labels and colours', () => {
    expect(getOAuthProviderInfo('outlook')).toMatchObject({ name: 'Microsoft', reconnectLabel: 'Reconnect Microsoft', defaultColor: '#0078D4' });
  });
});

describe('getSenderTransportLabel', () => {
  it.each<[string, Parameters<typeof senderAccount>[0], string]>([
    ['a sender without a connection method', { connectionMethod: undefined }, 'SMTP'],
    ['an SMTP sender of provider gmail', { connectionMethod: 'smtp', provider: 'gmail' }, 'SMTP'],
    ['an OAuth Zoho sender', { connectionMethod: 'oauth', provider: 'zoho' }, 'Zoho Mail API'],
    ['an OAuth Microsoft sender', { connectionMethod: 'oauth', provider: 'outlook' }, 'Microsoft Graph API'],
    ['an OAuth sender of a provider without OAuth', { connectionMethod: 'oauth', provider: 'yahoo' }, 'Email API'],
  ])('%s', (_name, overrides, label) => {
    expect(getSenderTransportLabel(senderAccount(overrides))).toBe(label);
  });
});
