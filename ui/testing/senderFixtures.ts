import type { OAuthAccountInput, SenderAccount, SenderAccountInput } from '../senders/types';

export function smtpInput(overrides: Partial<SenderAccountInput> = {}): SenderAccountInput {
  return {
    name: 'Sales',
    email: 'sales@example.com',
    provider: 'smtp',
    dailyLimit: 100,
    smtpEnabled: true,
    imapEnabled: false,
    warmupEnabled: false,
    smtpHost: 'smtp.example.com',
    smtpPort: 587,
    smtpUsername: 'sales@example.com',
    smtpSecurity: 'startTls',
    smtpVerified: true,
    signature: '',
    color: '#112233',
    ...overrides,
  };
}

export function oauthInput(overrides: Partial<OAuthAccountInput> = {}): OAuthAccountInput {
  return {
    name: 'Google Sales',
    email: 'sales@example.com',
    provider: 'gmail',
    providerAccountId: ' 1234 ',
    scopes: ['mail.send'],
    connectedAt: '2025-01-01T00:00:00Z',
    configurationSource: 'velmora',
    ...overrides,
  };
}

export function senderAccount(overrides: Partial<SenderAccount> = {}): SenderAccount {
  return {
    id: 'account-1-abc',
    name: 'Sales',
    email: 'sales@example.com',
    provider: 'smtp',
    status: 'connected',
    connectionMethod: 'smtp',
    dailyLimit: 100,
    sentToday: 0,
    sentTodayDate: '2025-01-01',
    smtpEnabled: true,
    imapEnabled: false,
    warmupEnabled: false,
    smtpHost: 'smtp.example.com',
    smtpPort: 587,
    smtpUsername: 'sales@example.com',
    smtpSecurity: 'startTls',
    smtpVerified: true,
    imapVerified: false,
    oauthConnected: false,
    oauthScopes: [],
    signature: '',
    color: '#112233',
    createdAt: '2025-01-01T00:00:00.000Z',
    updatedAt: '2025-01-01T00:00:00.000Z',
    ...overrides,
  };
}
