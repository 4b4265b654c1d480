import { useState, type FormEvent } from 'react';
import { Trash2 } from 'lucide-react';
import { AppButton } from '../../kit';
import { MicrosoftOAuthService } from '../microsoftOAuthService';
import type { MicrosoftOAuthConnectionResult } from '../types';
import { CustomClientStatus, OAuthConnectFrame, OAuthMethodCard, OAuthPoints } from './OAuthConnectFrame';
import { useOAuthConnectDialog } from './useOAuthConnectDialog';

export interface MicrosoftOAuthWizardProps {
  open: boolean;
  onClose: () => void;
  onConnected: (result: MicrosoftOAuthConnectionResult) => void;
}

export function MicrosoftOAuthWizard({ open, onClose, onConnected }: MicrosoftOAuthWizardProps) {
  const [clientId, setClientId] = useState('');
  const [tenant, setTenant] = useState('common');
  const dialog = useOAuthConnectDialog({
    open,
    texts: {
      providerName: 'Microsoft',
      inspectFailure: 'Could not inspect Microsoft OAuth configuration.',
      authorizationFailure: 'Microsoft authorization failed.',
    },
    load: () => MicrosoftOAuthService.getConfiguration(),
    connect: (source) => MicrosoftOAuthService.connect(source),
    onConnected,
    onClose,
    onOpen: () => setClientId(''),
    onReport: (report) => setTenant(report.tenant || 'common'),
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
      dialog.setError('Microsoft application (client) ID is required.');
      return;
    }
    await dialog.changeStoredClient(async () => {
      const result = await MicrosoftOAuthService.saveCustomConfiguration({ clientId: id, tenant: tenant.trim() || 'common' });
      setClientId('');
      return result;
    }, 'Could not save Microsoft OAuth configuration.');
  };

  const removeCustom = () =>
    dialog.changeStoredClient(() => MicrosoftOAuthService.removeCustomConfiguration(), 'Could not remove Microsoft OAuth configuration.');

  return (
    <OAuthConnectFrame
      titleId="microsoft-oauth-title"
      kicker="Microsoft Graph API"
      title="Connect Microsoft sender"
      intro="Authorize Outlook.com, Hotmail, Live and Microsoft 365 accounts through Microsoft's system-browser OAuth flow. Tokens stay in the operating-system credential store."
      closeLabel="Close Microsoft OAuth connection"
      closeOnBackdrop={false}
      loadingText="Inspecting Microsoft OAuth setup…"
      loading={dialog.loading && report === null}
      success={dialog.success}
      error={dialog.error}
      securityNote="Register a “Mobile and desktop applications” redirect URI of http://localhost and enable public client flows. Velmora uses a random loopback port and PKCE; no client secret is required."
      onClose={onClose}
    >
      <OAuthMethodCard
        badge="Recommended"
        recommended
        title="Velmora Microsoft OAuth"
        text="Uses a Microsoft client ID supplied to this build through VELMORA_MICROSOFT_CLIENT_ID."
      >
        <OAuthPoints points={['System browser + PKCE', 'No client secret embedded', 'Mail.Send delegated permission']} />
        <AppButton fullWidth loading={connecting === 'velmora'} disabled={!builtIn || anyConnection} onClick={() => void dialog.connectWith('velmora')}>
          {builtIn ? 'Connect Microsoft' : 'Built-in client not configured'}
        </AppButton>
      </OAuthMethodCard>
      <OAuthMethodCard
        badge="Custom app"
        title="Your Microsoft Entra app"
        text="Save the application (client) ID from a public desktop app registration. Use tenant “common” to support personal and work/school Microsoft accounts."
      >
        <CustomClientStatus stored={custom} readyText="Custom Microsoft app ready" hint={report?.customClientIdHint ?? null} noneText="No custom Microsoft client ID stored yet." />
        <form className="google-oauth-form" onSubmit={(event) => void save(event)} noValidate>
          <label className="form-field">
            <span>Application (client) ID</span>
            <input value={clientId} placeholder="00000000-0000-0000-0000-000000000000" onChange={(event) => setClientId(event.target.value)} />
          </label>
          <label className="form-field">
            <span>Tenant</span>
            <input value={tenant} placeholder="common" onChange={(event) => setTenant(event.target.value)} />
          </label>
          <div className="google-oauth-actions">
            <AppButton type="submit" variant="secondary" loading={busy} disabled={anyConnection}>
              Save Microsoft app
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
