// The interface layer's only caller of the Google sign-in, configuration and Gmail API commands.

import type { OAuthConfigurationSource } from '../types';
import type { HandOverTag, SendEmailFields } from '../mailTypes';
import { callOAuthCommand, oauthAccountKey } from './oauthCommand';
import type {
  GmailProfileResult,
  GmailSendEmailResult,
  GoogleOAuthConfiguration,
  GoogleOAuthConnectionResult,
  GoogleOAuthCredentialResult,
  GoogleOAuthImportResult,
} from './types';

const fallback = 'An unknown Google OAuth error occurred.';
const key = (address: string) => oauthAccountKey(address, 'Google account email is required.');

export const GoogleOAuthService = {
  getConfiguration(): Promise<GoogleOAuthConfiguration> {
    return callOAuthCommand('get_google_oauth_configuration', {}, fallback);
  },

  // The file's text goes to the core as it was read, untrimmed.
  async importConfiguration(jsonContents: string): Promise<GoogleOAuthImportResult> {
    if (typeof jsonContents !== 'string' || jsonContents.trim() === '') throw new Error('The selected JSON file is empty.');
    return callOAuthCommand('import_google_oauth_configuration', { jsonContents }, fallback);
  },

  removeCustomConfiguration(): Promise<GoogleOAuthImportResult> {
    return callOAuthCommand('delete_custom_google_oauth_configuration', {}, fallback);
  },

  connect(configurationSource: OAuthConfigurationSource): Promise<GoogleOAuthConnectionResult> {
    return callOAuthCommand('connect_google_oauth', { configurationSource }, fallback);
  },

  // Accepts only the Google account whose address is `address`.
  async reconnect(address: string, configurationSource: OAuthConfigurationSource): Promise<GoogleOAuthConnectionResult> {
    const expectedAccountKey = key(address);
    return callOAuthCommand('connect_google_oauth', { expectedAccountKey, configurationSource }, fallback);
  },

  async sendEmail(address: string, input: SendEmailFields, handOver?: HandOverTag): Promise<GmailSendEmailResult> {
    const accountKey = key(address);
    return callOAuthCommand('send_google_oauth_email', handOver ? { accountKey, input, handOver } : { accountKey, input }, fallback);
  },

  async verify(address: string): Promise<GmailProfileResult> {
    const accountKey = key(address);
    return callOAuthCommand('verify_google_oauth_connection', { accountKey }, fallback);
  },

  async remove(address: string): Promise<GoogleOAuthCredentialResult> {
    const accountKey = key(address);
    return callOAuthCommand('delete_google_oauth_credential', { accountKey }, fallback);
  },
};
