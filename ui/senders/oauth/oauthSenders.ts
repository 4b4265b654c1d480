// The sign-in side of the Sender Accounts page: what a connection result becomes in the sender
// store, how an OAuth sender is reconnected with a client that still exists, the checks of the
// Google client file and of the OAuth sender settings.

import type { OAuthAccountInput, OAuthAccountSettingsUpdate, OAuthConfigurationSource, OAuthProviderId, SenderAccount } from '../types';
import { GoogleOAuthService } from './googleOAuthService';
import { withSignInFlow } from './signInFlows';
import { MicrosoftOAuthService } from './microsoftOAuthService';
import type { GoogleOAuthConfiguration, GoogleOAuthConnectionResult, ZohoOAuthConnectionResult } from './types';
import { ZohoOAuthService } from './zohoOAuthService';

export type OAuthConnectionResult = GoogleOAuthConnectionResult | ZohoOAuthConnectionResult;

export interface ZohoDataCentreRegion {
  value: string;
  label: string;
}

export const zohoDataCentreRegions: readonly ZohoDataCentreRegion[] = [
  { value: 'us', label: 'United States / Global (.com)' },
  { value: 'eu', label: 'Europe (.eu)' },
  { value: 'in', label: 'India (.in)' },
  { value: 'au', label: 'Australia (.com.au)' },
  { value: 'jp', label: 'Japan (.jp)' },
  { value: 'ca', label: 'Canada (zohocloud.ca)' },
];

export const oauthSenderColors: readonly string[] = ['#4285F4', '#6F1D1B', '#B98512', '#31765C', '#7C3AED', '#DB4437'];

function sourceOf(value: string | undefined, asked?: OAuthConfigurationSource): OAuthConfigurationSource {
  if (value === 'velmora' || value === 'custom') return value;
  return asked ?? 'velmora';
}

// The store input of a connection result; Zoho senders keep their data centre and API address.
export function oauthAccountInputFrom(
  provider: OAuthProviderId,
  result: OAuthConnectionResult,
  askedSource?: OAuthConfigurationSource,
): OAuthAccountInput {
  const input: OAuthAccountInput = {
    name: result.name,
    email: result.email,
    provider,
    providerAccountId: result.providerAccountId,
    scopes: Array.isArray(result.scopes) ? [...result.scopes] : [],
    connectedAt: result.connectedAt,
    configurationSource: sourceOf(result.configurationSource, askedSource),
  };
  if (provider === 'zoho') {
    const zoho = result as ZohoOAuthConnectionResult;
    input.region = zoho.region;
    input.apiBaseUrl = zoho.apiBaseUrl;
  }
  return input;
}

export const senderSaveRefusals: Readonly<Record<OAuthProviderId, string>> = {
  gmail: 'The Gmail API sender could not be saved.',
  outlook: 'The Microsoft Graph sender could not be saved.',
  zoho: 'The Zoho Mail API sender could not be saved.',
};

// ---- Reconnection ----

interface ReconnectTexts {
  customGone: string;
  noClient: string;
  success: (email: string) => string;
  failureTitle: string;
  failureFallback: string;
}

const reconnectTexts: Readonly<Record<OAuthProviderId, ReconnectTexts>> = {
  gmail: {
    customGone:
      'The custom Google OAuth configuration previously used by this sender is no longer stored. Import the Desktop app credentials JSON in the Gmail API window, then reconnect the account.',
    noClient:
      'No Google OAuth configuration is currently available. Import the Desktop app credentials JSON in the Gmail API window before reconnecting this sender.',
    success: (email) => `${email} was reconnected successfully. You can now resume the campaign.`,
    failureTitle: 'Velmora could not reconnect Gmail.',
    failureFallback: 'Google reauthorization failed.',
  },
  outlook: {
    customGone:
      'The Microsoft OAuth app configuration used by this sender is no longer stored. Save the application client ID again, then reconnect.',
    noClient: 'No Microsoft OAuth configuration is available. Save a Microsoft Entra application client ID before reconnecting this sender.',
    success: (email) => `${email} was reconnected through Microsoft Graph successfully.`,
    failureTitle: 'Velmora could not reconnect Microsoft.',
    failureFallback: 'Microsoft reauthorization failed.',
  },
  zoho: {
    customGone: 'The Zoho OAuth app configuration used by this sender is no longer stored. Save the Zoho client ID again, then reconnect.',
    noClient: 'No Zoho OAuth configuration is available. Save a Zoho API Console client ID before reconnecting this sender.',
    success: (email) => `${email} was reconnected through Zoho Mail successfully.`,
    failureTitle: 'Velmora could not reconnect Zoho.',
    failureFallback: 'Zoho reauthorization failed.',
  },
};

interface ProviderSignIn {
  getConfiguration(): Promise<GoogleOAuthConfiguration>;
  reconnect(address: string, source: OAuthConfigurationSource): Promise<OAuthConnectionResult>;
}

const signIns: Readonly<Record<OAuthProviderId, ProviderSignIn>> = {
  gmail: GoogleOAuthService,
  outlook: MicrosoftOAuthService,
  zoho: ZohoOAuthService,
};

export function isOAuthProvider(provider: string): provider is OAuthProviderId {
  return provider === 'gmail' || provider === 'outlook' || provider === 'zoho';
}

export type ReconnectOutcome =
  // The provider cannot be reconnected at all.
  | { kind: 'unsupported'; alert: string }
  // No usable client: open the provider's connect dialog so one can be stored, and say why.
  | { kind: 'needs-client'; provider: OAuthProviderId; alert: string }
  | { kind: 'reconnected'; provider: OAuthProviderId; input: OAuthAccountInput; alert: string }
  | { kind: 'failed'; provider: OAuthProviderId; alert: string };

function errorText(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message !== '') return error.message;
  if (typeof error === 'string' && error !== '') return error;
  return fallback;
}

// Signs the sender in again with the client it used, or with the other one when that one is
// gone; the browser flow accepts only the sender's own address.
export async function reconnectOAuthSender(account: SenderAccount, apiLabel: string | undefined): Promise<ReconnectOutcome> {
  const provider = account.provider;
  if (!isOAuthProvider(provider)) return { kind: 'unsupported', alert: `${apiLabel ?? 'This API provider'} connection is not implemented yet.` };
  const texts = reconnectTexts[provider];
  const signIn = signIns[provider];
  try {
    return await withSignInFlow(provider, () => reconnectWith(signIn, account, provider, texts));
  } catch (error) {
    return { kind: 'failed', provider, alert: `${texts.failureTitle}\n\n${errorText(error, texts.failureFallback)}` };
  }
}

async function reconnectWith(signIn: ProviderSignIn, account: SenderAccount, provider: OAuthProviderId, texts: ReconnectTexts): Promise<ReconnectOutcome> {
  const report = await signIn.getConfiguration();
  let source: OAuthConfigurationSource = account.oauthConfigurationSource ?? (provider === 'gmail' ? 'velmora' : 'custom');
  if (source === 'custom' && !report.customConfigured) {
    if (!report.builtInConfigured) return { kind: 'needs-client', provider, alert: texts.customGone };
    source = 'velmora';
  }
  if (source === 'velmora' && !report.builtInConfigured) {
    if (!report.customConfigured) return { kind: 'needs-client', provider, alert: texts.noClient };
    source = 'custom';
  }
  const result = await signIn.reconnect(account.email, source);
  return { kind: 'reconnected', provider, input: oauthAccountInputFrom(provider, result, source), alert: texts.success(account.email) };
}

// ---- Google client file ----

export const googleFileSizeLimit = 100_000;

// Why a chosen file cannot be a Google client file, or null when it may be read.
export function checkGoogleClientFile(file: { name: string; type: string; size: number }): string | null {
  if (!file.name.toLowerCase().endsWith('.json') && file.type !== 'application/json') return 'Select a Google OAuth credentials .json file.';
  if (file.size > googleFileSizeLimit) return 'The JSON file must be smaller than 100 KB.';
  return null;
}

// ---- OAuth sender settings ----

export interface OAuthSettingsFields {
  name: string;
  dailyLimit: string;
  signature: string;
  color: string;
  warmupEnabled: boolean;
}

export function oauthSettingsFieldsOf(account: SenderAccount): OAuthSettingsFields {
  return {
    name: account.name,
    dailyLimit: String(account.dailyLimit),
    signature: account.signature,
    color: account.color || '#4285F4',
    warmupEnabled: account.warmupEnabled,
  };
}

export function oauthSettingsUpdateFrom(fields: OAuthSettingsFields): { error: string } | { update: OAuthAccountSettingsUpdate } {
  const limit = Number(fields.dailyLimit);
  if (fields.name.trim() === '') return { error: 'Display name is required.' };
  if (!Number.isFinite(limit) || limit < 1) return { error: 'Daily limit must be at least 1.' };
  if (limit > 100_000) return { error: 'Daily limit cannot exceed 100,000.' };
  return {
    update: {
      name: fields.name.trim(),
      dailyLimit: Math.trunc(limit),
      signature: fields.signature,
      color: fields.color,
      warmupEnabled: fields.warmupEnabled,
    },
  };
}
