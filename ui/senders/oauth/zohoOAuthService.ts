// The interface layer's only caller of the Zoho sign-in, configuration and Mail API commands.

import type { OAuthConfigurationSource } from '../types';
import type { HandOverTag, SendEmailFields } from '../mailTypes';
import { callOAuthCommand, oauthAccountKey } from './oauthCommand';
import type {
  ZohoOAuthConfiguration,
  ZohoOAuthConfigurationInput,
  ZohoOAuthConfigurationResult,
  ZohoOAuthConnectionResult,
  ZohoOAuthCredentialResult,
  ZohoProfileResult,
  ZohoSendEmailResult,
} from './types';

const fallback = 'An unknown Zoho OAuth error occurred.';
const key = (address: string) => oauthAccountKey(address, 'Zoho account email is required.');

export const ZohoOAuthService = {
  getConfiguration(): Promise<ZohoOAuthConfiguration> {
    return callOAuthCommand('get_zoho_oauth_configuration', {}, fallback);
  },

  saveCustomConfiguration(configuration: ZohoOAuthConfigurationInput): Promise<ZohoOAuthConfigurationResult> {
    const input = { clientId: configuration.clientId, region: configuration.region };
    return callOAuthCommand('save_custom_zoho_oauth_configuration', { input }, fallback);
  },

  removeCustomConfiguration(): Promise<ZohoOAuthConfigurationResult> {
    return callOAuthCommand('delete_custom_zoho_oauth_configuration', {}, fallback);
  },

  connect(configurationSource: OAuthConfigurationSource): Promise<ZohoOAuthConnectionResult> {
    return callOAuthCommand('connect_zoho_oauth', { configurationSource }, fallback);
  },

  // Accepts only the Zoho account whose address is `address`.
  async reconnect(address: string, configurationSource: OAuthConfigurationSource): Promise<ZohoOAuthConnectionResult> {
    const expectedAccountKey = key(address);
    return callOAuthCommand('connect_zoho_oauth', { expectedAccountKey, configurationSource }, fallback);
  },

  async verify(address: string): Promise<ZohoProfileResult> {
    const accountKey = key(address);
    return callOAuthCommand('verify_zoho_oauth_connection', { accountKey }, fallback);
  },

  async sendEmail(address: string, input: SendEmailFields, handOver?: HandOverTag): Promise<ZohoSendEmailResult> {
    const accountKey = key(address);
    return callOAuthCommand('send_zoho_mail_email', handOver ? { accountKey, input, handOver } : { accountKey, input }, fallback);
  },

  async deleteCredential(address: string): Promise<ZohoOAuthCredentialResult> {
    const accountKey = key(address);
    return callOAuthCommand('delete_zoho_oauth_credential', { accountKey }, fallback);
  },
};
