import { afterEach, describe, expect, it } from 'vitest';
import type { SenderAccount } from '../types';
import { checkGoogleClientFile, oauthAccountInputFrom, oauthSettingsUpdateFrom, reconnectOAuthSender, type OAuthSettingsFields } from './oauthSenders';

interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

// The core answers from the table; a thrown value is the rejection.
function core(answers: Record<string, unknown>): Call[] {
  const calls: Call[] = [];
  window.webkit = {
    messageHandlers: {
      velmora: {
        async postMessage(message: unknown) {
          const call = structuredClone(message) as Call;
          calls.push(call);
          if (!(call.cmd in answers)) throw new Error(`Command ${call.cmd} not found`);
          const answer = answers[call.cmd];
          if (answer instanceof Error) throw answer;
          return answer;
        },
      },
    },
  };
  return calls;
}

afterEach(() => {
  delete window.webkit;
});

function senderAccount(overrides: Partial<SenderAccount>): SenderAccount {
  return {
    id: 'account-1',
    name: 'Ann',
    email: 'ann@example.com',
    provider: 'gmail',
    status: 'connected',
    connectionMethod: 'oauth',
    dailyLimit: 50,
    sentToday: 0,
    smtpEnabled: false,
    imapEnabled: false,
    warmupEnabled: false,
    smtpVerified: false,
    imapVerified: false,
    oauthConnected: true,
    oauthScopes: [],
    signature: '',
    color: '#4285F4',
    createdAt: '2030-01-01T00:00:00.000Z',
    updatedAt: '2030-01-01T00:00:00.000Z',
    ...overrides,
  };
}

const report = (builtInConfigured: boolean, customConfigured: boolean) => ({
  configured: builtInConfigured || customConfigured,
  builtInConfigured,
  customConfigured,
  customClientIdHint: customConfigured ? '1234…' : null,
  message: '',
  tenant: 'common',
  region: 'eu',
});

const connection = {
  success: true,
  email: 'ann@example.com',
  name: 'Ann',
  providerAccountId: 'p-1',
  scopes: ['mail.send'],
  connectedAt: '2030-01-01T00:00:00Z',
  configurationSource: 'custom',
  message: 'Connected.',
  region: 'eu',
  apiBaseUrl: 'https://mail.zoho.eu',
};

function oauthSender(provider: 'gmail' | 'outlook' | 'zoho', source?: 'velmora' | 'custom'): SenderAccount {
  return senderAccount({ email: 'Ann@Example.com', provider, connectionMethod: 'oauth', oauthConnected: true, oauthConfigurationSource: source });
}

const commandOf = { gmail: 'google', outlook: 'microsoft', zoho: 'zoho' } as const;

describe('reconnecting an OAuth sender', () => {
  it.each<[string, 'gmail' | 'outlook' | 'zoho', 'velmora' | 'custom' | undefined, boolean, boolean, 'velmora' | 'custom']>([
    ['Google without a stored source prefers the built-in client', 'gmail', undefined, true, true, 'velmora'],
    ['Microsoft without a stored source prefers the custom client', 'outlook', undefined, true, true, 'custom'],
    ['Microsoft falls back on the built-in client when no custom one is stored', 'outlook', undefined, true, false, 'velmora'],
    ['Zoho with a stored built-in source but only a custom client', 'zoho', 'velmora', false, true, 'custom'],
  ])('%s', async (_name, provider, source, builtIn, custom, used) => {
    const family = commandOf[provider];
    const calls = core({ [`get_${family}_oauth_configuration`]: report(builtIn, custom), [`connect_${family}_oauth`]: connection });
    const outcome = await reconnectOAuthSender(oauthSender(provider, source), undefined);
    expect(calls.map((call) => call.cmd)).toEqual([`get_${family}_oauth_configuration`, `connect_${family}_oauth`]);
    expect(calls[1].args).toEqual({ expectedAccountKey: 'ann@example.com', configurationSource: used });
    expect(outcome.kind).toBe('reconnected');
  });

  it.each<[string, 'gmail' | 'outlook' | 'zoho', 'velmora' | 'custom' | undefined, string]>([
    [
      'a custom Google client removed and no built-in one',
      'gmail',
      'custom',
      'The custom Google OAuth configuration previously used by this sender is no longer stored. Import the Desktop app credentials JSON in the Gmail API window, then reconnect the account.',
    ],
    [
      'no Google client at all',
      'gmail',
      'velmora',
      'No Google OAuth configuration is currently available. Import the Desktop app credentials JSON in the Gmail API window before reconnecting this sender.',
    ],
    [
      'a Microsoft sender without a source and no client',
      'outlook',
      undefined,
      'The Microsoft OAuth app configuration used by this sender is no longer stored. Save the application client ID again, then reconnect.',
    ],
    ['no Zoho client at all', 'zoho', 'velmora', 'No Zoho OAuth configuration is available. Save a Zoho API Console client ID before reconnecting this sender.'],
  ])('%s opens the connect dialog and starts no browser', async (_name, provider, source, alert) => {
    const family = commandOf[provider];
    const calls = core({ [`get_${family}_oauth_configuration`]: report(false, false) });
    expect(await reconnectOAuthSender(oauthSender(provider, source), undefined)).toEqual({ kind: 'needs-client', provider, alert });
    expect(calls.map((call) => call.cmd)).toEqual([`get_${family}_oauth_configuration`]);
  });

  it('success stores what the provider answered, with the Zoho data centre', async () => {
    core({ get_zoho_oauth_configuration: report(true, true), connect_zoho_oauth: connection });
    expect(await reconnectOAuthSender(oauthSender('zoho', 'custom'), 'Zoho Mail API')).toEqual({
      kind: 'reconnected',
      provider: 'zoho',
      alert: 'Ann@Example.com was reconnected through Zoho Mail successfully.',
      input: {
        name: 'Ann',
        email: 'ann@example.com',
        provider: 'zoho',
        providerAccountId: 'p-1',
        scopes: ['mail.send'],
        connectedAt: '2030-01-01T00:00:00Z',
        configurationSource: 'custom',
        region: 'eu',
        apiBaseUrl: 'https://mail.zoho.eu',
      },
    });
  });

  it.each<[string, Record<string, unknown>, string]>([
    [
      'the core has no sign-in command yet',
      { get_google_oauth_configuration: new Error('Command get_google_oauth_configuration not found') },
      'Velmora could not reconnect Gmail.\n\nCommand get_google_oauth_configuration not found',
    ],
    [
      'the browser flow fails',
      { get_google_oauth_configuration: report(true, false), connect_google_oauth: new Error('The Google account ben@example.com does not match this sender.') },
      'Velmora could not reconnect Gmail.\n\nThe Google account ben@example.com does not match this sender.',
    ],
  ])('a failure: %s', async (_name, answers, alert) => {
    core(answers);
    expect(await reconnectOAuthSender(oauthSender('gmail'), 'Gmail API')).toEqual({ kind: 'failed', provider: 'gmail', alert });
  });

  it('another provider is not reconnected', async () => {
    const calls = core({});
    const outcome = await reconnectOAuthSender(senderAccount({ provider: 'yahoo', connectionMethod: 'oauth' }), undefined);
    expect(outcome).toEqual({ kind: 'unsupported', alert: 'This API provider connection is not implemented yet.' });
    expect(calls).toEqual([]);
  });
});

describe('connection results', () => {
  it('only Zoho senders keep a data centre', () => {
    expect(oauthAccountInputFrom('gmail', { ...connection, configurationSource: 'velmora' })).toEqual({
      name: 'Ann',
      email: 'ann@example.com',
      provider: 'gmail',
      providerAccountId: 'p-1',
      scopes: ['mail.send'],
      connectedAt: '2030-01-01T00:00:00Z',
      configurationSource: 'velmora',
    });
  });
});

describe('the Google client file', () => {
  it.each<[string, { name: string; type: string; size: number }, string | null]>([
    ['a .json file', { name: 'client.json', type: '', size: 500 }, null],
    ['an ending in capitals whatever its type', { name: 'CLIENT.JSON', type: 'text/plain', size: 500 }, null],
    ['another ending with the JSON type', { name: 'client.txt', type: 'application/json', size: 500 }, null],
    ['another ending and type', { name: 'client.txt', type: 'text/plain', size: 500 }, 'Select a Google OAuth credentials .json file.'],
    ['100,000 bytes', { name: 'client.json', type: 'application/json', size: 100_000 }, null],
    ['100,001 bytes', { name: 'client.json', type: 'application/json', size: 100_001 }, 'The JSON file must be smaller than 100 KB.'],
  ])('%s', (_name, file, expected) => {
    expect(checkGoogleClientFile(file)).toBe(expected);
  });
});

describe('OAuth sender settings', () => {
  const fields = (overrides: Partial<OAuthSettingsFields>): OAuthSettingsFields => ({
    name: ' Ann ',
    dailyLimit: '50',
    signature: ' Regards ',
    color: '#31765C',
    warmupEnabled: true,
    ...overrides,
  });

  it.each<[string, Partial<OAuthSettingsFields>, unknown]>([
    ['a limit of 12.9 is stored as 12', { dailyLimit: '12.9' }, { update: { name: 'Ann', dailyLimit: 12, signature: ' Regards ', color: '#31765C', warmupEnabled: true } }],
    ['an empty limit', { dailyLimit: '' }, { error: 'Daily limit must be at least 1.' }],
    ['a limit that is not a number', { dailyLimit: 'ten' }, { error: 'Daily limit must be at least 1.' }],
    ['a limit above 100,000', { dailyLimit: '100001' }, { error: 'Daily limit cannot exceed 100,000.' }],
    ['a blank display name', { name: '  ' }, { error: 'Display name is required.' }],
  ])('%s', (_name, overrides, expected) => {
    expect(oauthSettingsUpdateFrom(fields(overrides))).toEqual(expected);
  });
});
