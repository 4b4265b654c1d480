// The interface layer's only caller of the Microsoft sign-in, configuration and Graph commands.

import type { OAuthConfigurationSource } from '../types';
import type { HandOverTag, SendEmailFields } from '../mailTypes';
import { callOAuthCommand, oauthAccountKey } from './oauthCommand';
import type {
  MicrosoftOAuthConfiguration,
  MicrosoftOAuthConfigurationInput,
  MicrosoftOAuthConfigurationResult,
  MicrosoftOAuthConnectionResult,
  MicrosoftOAuthCredentialResult,
  MicrosoftProfileResult,
  MicrosoftSendEmailResult,
} from './types';

const fallback = 'An unknown Microsoft OAuth error occurred.';
const key = (address: string) => oauthAccountKey(address, 'Microsoft account email is required.');

export const MicrosoftOAuthService = {
  getConfiguration(): Promise<MicrosoftOAuthConfiguration> {
    return callOAuthCommand('get_microsoft_oauth_configuration', {}, fallback);
  },

  saveCustomConfiguration(configuration: MicrosoftOAuthConfigurationInput): Promise<MicrosoftOAuthConfigurationResult> {
    const input = { clientId: configuration.clientId, tenant: configuration.tenant };
    return callOAuthCommand('save_custom_microsoft_oauth_configuration', { input }, fallback);
  },

  removeCustomConfiguration(): Promise<MicrosoftOAuthConfigurationResult> {
    return callOAuthCommand('delete_custom_microsoft_oauth_configuration', {}, fallback);
  },

  connect(configurationSource: OAuthConfigurationSource): Promise<MicrosoftOAuthConnectionResult> {
    return callOAuthCommand('connect_microsoft_oauth', { configurationSource }, fallback);
  },

  // Accepts only the Microsoft account whose address is `address`.
  async reconnect(address: string, configurationSource: OAuthConfigurationSource): Promise<MicrosoftOAuthConnectionResult> {
    const expectedAccountKey = key(address);
    return callOAuthCommand('connect_microsoft_oauth', { expectedAccountKey, configurationSource }, fallback);
  },

  async verify(address: string): Promise<MicrosoftProfileResult> {
    const accountKey = key(address);
    return callOAuthCommand('verify_microsoft_oauth_connection', { accountKey }, fallback);
  },

  async sendEmail(address: string, input: SendEmailFields, handOver?: HandOverTag): Promise<MicrosoftSendEmailResult> {
    const accountKey = key(address);
    return callOAuthCommand('send_microsoft_graph_email', handOver ? { accountKey, input, handOver } : { accountKey, input }, fallback);
  },

  async deleteCredential(address: string): Promise<MicrosoftOAuthCredentialResult> {
    const accountKey = key(address);
    return callOAuthCommand('delete_microsoft_oauth_credential', { accountKey }, fallback);
  },
};
