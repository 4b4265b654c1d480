import { useState, type FormEvent } from 'react';
import { Trash2 } from 'lucide-react';
import { AppButton } from '../../kit';
import { zohoDataCentreRegions } from '../oauthSenders';
import type { ZohoOAuthConnectionResult } from '../types';
import { ZohoOAuthService } from '../zohoOAuthService';
import { CustomClientStatus, OAuthConnectFrame, OAuthMethodCard, OAuthPoints } from './OAuthConnectFrame';
import { useOAuthConnectDialog } from './useOAuthConnectDialog';

export interface ZohoOAuthWizardProps {
  open: boolean;
  onClose: () => void;
  onConnected: (result: ZohoOAuthConnectionResult) => void;
}

export function ZohoOAuthWizard({ open, onClose, onConnected }: ZohoOAuthWizardProps) {
  const [clientId, setClientId] = useState('');
  const [region, setRegion] = useState('us');
  const dialog = useOAuthConnectDialog({
    open,
    texts: {
      providerName: 'Zoho',
      inspectFailure: 'Could not inspect Zoho OAuth configuration.',
      authorizationFailure: 'Zoho authorization failed.',
    },
    load: () => ZohoOAuthService.getConfiguration(),
    connect: (source) => ZohoOAuthService.connect(source),
    onConnected,
    onClose,
    onOpen: () => setClientId(''),
    onReport: (report) => setRegion(report.region || 'us'),
  });

  if (!open) return null;

  const { report, connecting, busy } = dialog;
  const builtIn = report?.builtInConfigured === true;
  const custom = report?.customConfigured === true;
  const anyConnection = connecting !== null;

  const save = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy) return;
    const id = clientId.trim();
    if (id === '') {
      dialog.setError('Zoho OAuth client ID is required.');
      return;
    }
    await dialog.changeStoredClient(async () => {
      const result = await ZohoOAuthService.saveCustomConfiguration({ clientId: id, region });
      setClientId('');
      return result;
    }, 'Could not save Zoho OAuth configuration.');
  };

  const removeCustom = () => dialog.changeStoredClient(() => ZohoOAuthService.removeCustomConfiguration(), 'Could not remove Zoho OAuth configuration.');

  return (
    <OAuthConnectFrame
      titleId="zoho-oauth-title"
      kicker="Zoho Mail API"
      title="Connect Zoho sender"
      intro="Authorize Zoho Mail through the system browser using PKCE. Refresh tokens stay in the operating-system credential store."
      closeLabel="Close Zoho OAuth connection"
      closeOnBackdrop={false}
      loadingText="Inspecting Zoho OAuth setup…"
      loading={dialog.loading && report === null}
      success={dialog.success}
      error={dialog.error}
      securityNote="Register a Mobile-based Application in the Zoho API Console with the redirect URI http://localhost and the scopes ZohoMail.accounts.READ and ZohoMail.messages.CREATE; Velmora signs in with PKCE. The sign-in listens on the fixed local port 53682, so keep that port free while you connect."
      onClose={onClose}
    >
      <OAuthMethodCard
        badge="Recommended"
        recommended
        title="Velmora Zoho OAuth"
        text="Uses a Zoho client ID supplied to this build through VELMORA_ZOHO_CLIENT_ID and VELMORA_ZOHO_REGION."
      >
        <OAuthPoints points={['System browser + PKCE', 'No client secret embedded', 'Regional data-centre support']} />
        <AppButton fullWidth loading={connecting === 'velmora'} disabled={!builtIn || anyConnection} onClick={() => void dialog.connectWith('velmora')}>
          {builtIn ? 'Connect Zoho' : 'Built-in client not configured'}
        </AppButton>
      </OAuthMethodCard>
      <OAuthMethodCard
        badge="Custom app"
        title="Your Zoho API Console app"
        text="Save the client ID from a Mobile-based Application and choose the same Zoho data centre where the app was created."
      >
        <CustomClientStatus stored={custom} readyText="Custom Zoho app ready" hint={report?.customClientIdHint ?? null} noneText="No custom Zoho client ID stored yet." />
        <form className="google-oauth-form" onSubmit={(event) => void save(event)} noValidate>
          <label className="form-field">
            <span>Zoho client ID</span>
            <input value={clientId} placeholder="1000.XXXXXXXXXXXXXXXXXXXXXXXX" onChange={(event) => setClientId(event.target.value)} />
          </label>
          <label className="form-field">
            <span>Zoho data centre</span>
            <select value={region} onChange={(event) => setRegion(event.target.value)}>
              {zohoDataCentreRegions.map((option) => (
                <option key={option.value} value={option.value}>
                  {option.label}
                </option>
              ))}
            </select>
          </label>
          <div className="google-oauth-actions">
            <AppButton type="submit" variant="secondary" loading={busy} disabled={anyConnection}>
              Save Zoho app
            </AppButton>
            <AppButton loading={connecting === 'custom'} disabled={!custom || anyConnection || busy} onClick={() => void dialog.connectWith('custom')}>
              Connect with custom app
            </AppButton>
          </div>
        </form>
        {custom ? (
          <button type="button" className="google-oauth-link" disabled={busy || anyConnection} onClick={() => void removeCustom()}>
            <Trash2 size={14} aria-hidden="true" /> Remove custom configuration
          </button>
        ) : null}
      </OAuthMethodCard>
    </OAuthConnectFrame>
  );
}
