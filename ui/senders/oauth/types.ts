// The records the core's sign-in, configuration and provider-send commands answer with. Tokens
// never appear in them.

export interface GoogleOAuthConfiguration {
  configured: boolean;
  builtInConfigured: boolean;
  customConfigured: boolean;
  customClientIdHint: string | null;
  message: string;
}

export interface MicrosoftOAuthConfiguration extends GoogleOAuthConfiguration {
  tenant: string;
}

export interface ZohoOAuthConfiguration extends GoogleOAuthConfiguration {
  region: string;
  accountsBaseUrl: string;
  mailApiBaseUrl: string;
}

export interface GoogleOAuthImportResult {
  success: boolean;
  clientIdHint: string;
  message: string;
}

export interface MicrosoftOAuthConfigurationResult {
  success: boolean;
  clientIdHint: string;
  tenant: string;
  message: string;
}

export interface ZohoOAuthConfigurationResult {
  success: boolean;
  clientIdHint: string;
  region: string;
  accountsBaseUrl: string;
  mailApiBaseUrl: string;
  message: string;
}

export interface MicrosoftOAuthConfigurationInput {
  clientId: string;
  tenant: string;
}

export interface ZohoOAuthConfigurationInput {
  clientId: string;
  region: string;
}

export interface GoogleOAuthConnectionResult {
  success: boolean;
  email: string;
  name: string;
  providerAccountId: string;
  scopes: string[];
  connectedAt: string;
  configurationSource: string;
  message: string;
}

export type MicrosoftOAuthConnectionResult = GoogleOAuthConnectionResult;

export interface ZohoOAuthConnectionResult extends GoogleOAuthConnectionResult {
  region: string;
  apiBaseUrl: string;
}

export interface GmailProfileResult {
  success: boolean;
  email: string;
  name: string;
  providerAccountId: string;
  message: string;
}

export type MicrosoftProfileResult = GmailProfileResult;

export interface ZohoProfileResult extends GmailProfileResult {
  region: string;
  apiBaseUrl: string;
}

export interface OAuthCredentialResult {
  success: boolean;
  credentialExists: boolean;
  message: string;
}

export type GoogleOAuthCredentialResult = OAuthCredentialResult;
export type MicrosoftOAuthCredentialResult = OAuthCredentialResult;
export type ZohoOAuthCredentialResult = OAuthCredentialResult;

export interface ProviderSendEmailResult {
  success: boolean;
  message: string;
  providerMessageId: string | null;
  serverResponse: string | null;
}

export type GmailSendEmailResult = ProviderSendEmailResult;
export type MicrosoftSendEmailResult = ProviderSendEmailResult;
export type ZohoSendEmailResult = ProviderSendEmailResult;
