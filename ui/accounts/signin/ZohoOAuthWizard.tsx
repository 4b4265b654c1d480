import { zohoDataCentreRegions } from '../../senders/oauth/oauthSenders';
import type { ZohoOAuthConfiguration, ZohoOAuthConnectionResult } from '../../senders/oauth/types';
import { ZohoOAuthService } from '../../senders/oauth/zohoOAuthService';
import { CustomClientOAuthWizard, type CustomClientOAuthWizardProps, type CustomClientWizardProvider } from './CustomClientOAuthWizard';

export type ZohoOAuthWizardProps = CustomClientOAuthWizardProps<ZohoOAuthConnectionResult>;

const zoho: CustomClientWizardProvider<ZohoOAuthConfiguration, ZohoOAuthConnectionResult> = {
  providerName: 'Zoho',
  providerId: 'zoho',
  titleId: 'zoho-oauth-title',
  kicker: 'Zoho Mail API',
  intro: 'Authorize Zoho Mail through the system browser using PKCE. Refresh tokens stay in the operating-system credential store.',
  securityNote:
    'Register a Mobile-based Application in the Zoho API Console with the redirect URI http://localhost and the scopes ZohoMail.accounts.READ and ZohoMail.messages.CREATE; Velmora signs in with PKCE. The sign-in listens on the fixed local port 53682, so keep that port free while you connect.',
  builtInText: 'Uses a Zoho client ID supplied to this build through VELMORA_ZOHO_CLIENT_ID and VELMORA_ZOHO_REGION.',
  builtInPoints: ['System browser + PKCE', 'No client secret embedded', 'Regional data-centre support'],
  customTitle: 'Your Zoho API Console app',
  customText: 'Save the client ID from a Mobile-based Application and choose the same Zoho data centre where the app was created.',
  clientIdLabel: 'Zoho client ID',
  clientIdPlaceholder: '1000.XXXXXXXXXXXXXXXXXXXXXXXX',
  clientIdRequired: 'Zoho OAuth client ID is required.',
  service: ZohoOAuthService,
  settingDefault: 'us',
  settingFromReport: (report) => report.region || 'us',
  renderSetting: (region, change) => (
    <label className="form-field">
      <span>Zoho data centre</span>
      <select value={region} onChange={(event) => change(event.target.value)}>
        {zohoDataCentreRegions.map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
    </label>
  ),
  saveCustomClient: (clientId, region) => ZohoOAuthService.saveCustomConfiguration({ clientId, region }),
};

export function ZohoOAuthWizard(props: ZohoOAuthWizardProps) {
  return <CustomClientOAuthWizard provider={zoho} {...props} />;
}
