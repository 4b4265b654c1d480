import { MicrosoftOAuthService } from '../../senders/oauth/microsoftOAuthService';
import type { MicrosoftOAuthConfiguration, MicrosoftOAuthConnectionResult } from '../../senders/oauth/types';
import { CustomClientOAuthWizard, type CustomClientOAuthWizardProps, type CustomClientWizardProvider } from './CustomClientOAuthWizard';

export type MicrosoftOAuthWizardProps = CustomClientOAuthWizardProps<MicrosoftOAuthConnectionResult>;

const microsoft: CustomClientWizardProvider<MicrosoftOAuthConfiguration, MicrosoftOAuthConnectionResult> = {
  providerName: 'Microsoft',
  providerId: 'outlook',
  titleId: 'microsoft-oauth-title',
  kicker: 'Microsoft Graph API',
  intro:
    "Authorize Outlook.com, Hotmail, Live and Microsoft 365 accounts through Microsoft's system-browser OAuth flow. Tokens stay in the operating-system credential store.",
  securityNote:
    'Register a “Mobile and desktop applications” redirect URI of http://localhost and enable public client flows. Velmora uses a random loopback port and PKCE; no client secret is required.',
  builtInText: 'Uses a Microsoft client ID supplied to this build through VELMORA_MICROSOFT_CLIENT_ID.',
  builtInPoints: ['System browser + PKCE', 'No client secret embedded', 'Mail.Send delegated permission'],
  customTitle: 'Your Microsoft Entra app',
  customText:
    'Save the application (client) ID from a public desktop app registration. Use tenant “common” to support personal and work/school Microsoft accounts.',
  clientIdLabel: 'Application (client) ID',
  clientIdPlaceholder: '00000000-0000-0000-0000-000000000000',
  clientIdRequired: 'Microsoft application (client) ID is required.',
  service: MicrosoftOAuthService,
  settingDefault: 'common',
  settingFromReport: (report) => report.tenant || 'common',
  renderSetting: (tenant, change) => (
    <label className="form-field">
      <span>Tenant</span>
      <input value={tenant} placeholder="common" onChange={(event) => change(event.target.value)} />
    </label>
  ),
  saveCustomClient: (clientId, tenant) => MicrosoftOAuthService.saveCustomConfiguration({ clientId, tenant: tenant.trim() || 'common' }),
};

export function MicrosoftOAuthWizard(props: MicrosoftOAuthWizardProps) {
  return <CustomClientOAuthWizard provider={microsoft} {...props} />;
}
