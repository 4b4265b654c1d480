import { useRef, type ChangeEvent } from 'react';
import { LoaderCircle, Trash2, Upload } from 'lucide-react';
import { AppButton } from '../../kit';
import { GoogleOAuthService } from '../../senders/oauth/googleOAuthService';
import { checkGoogleClientFile } from '../../senders/oauth/oauthSenders';
import type { GoogleOAuthConnectionResult } from '../../senders/oauth/types';
import { CustomClientStatus, OAuthConnectFrame, OAuthMethodCard, OAuthPoints } from './OAuthConnectFrame';
import { useOAuthConnectDialog } from './useOAuthConnectDialog';

export interface GoogleOAuthWizardProps {
  open: boolean;
  onClose: () => void;
  onConnected: (result: GoogleOAuthConnectionResult) => void;
}

export function GoogleOAuthWizard({ open, onClose, onConnected }: GoogleOAuthWizardProps) {
  const fileField = useRef<HTMLInputElement>(null);
  const dialog = useOAuthConnectDialog({
    open,
    provider: 'gmail',
    texts: {
      providerName: 'Google',
      inspectFailure: 'Could not inspect Google OAuth configuration.',
      authorizationFailure: 'Google authorization failed.',
    },
    load: () => GoogleOAuthService.getConfiguration(),
    connect: (source) => GoogleOAuthService.connect(source),
    onConnected,
    onClose,
  });

  if (!open) return null;

  const { report, connecting, busy } = dialog;
  const builtIn = report?.builtInConfigured === true;
  const custom = report?.customConfigured === true;
  const anyConnection = connecting !== null;

  const importFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (!file) return;
    const refusal = checkGoogleClientFile(file);
    if (refusal) {
      dialog.setSuccess('');
      dialog.setError(refusal);
      return;
    }
    await dialog.changeStoredClient(async () => GoogleOAuthService.importConfiguration(await file.text()), 'The OAuth JSON could not be imported.');
  };

  const removeCustom = () =>
    dialog.changeStoredClient(() => GoogleOAuthService.removeCustomConfiguration(), 'The custom OAuth configuration could not be removed.', false);

  const waiting = (
    <>
      <LoaderCircle size={16} className="spin" aria-hidden="true" /> Waiting for Google…
    </>
  );

  return (
    <OAuthConnectFrame
      titleId="google-oauth-title"
      kicker="Gmail API"
      title="Connect a Google sender"
      intro="Choose Velmora’s recommended OAuth setup or securely import your organization’s Google Desktop OAuth JSON."
      closeLabel="Close Google setup"
      closeDisabled={anyConnection}
      closeOnBackdrop={!anyConnection}
      loadingText="Checking OAuth configuration…"
      loading={dialog.loading && report === null}
      success={dialog.success}
      error={dialog.error}
      securityNote="Refresh tokens and any custom OAuth configuration are kept in the operating-system credential store, never in Velmora’s interface state or the web view’s local storage."
      onClose={onClose}
    >
      <OAuthMethodCard badge="Recommended" recommended title="Connect with Velmora" text="Use Velmora’s Google OAuth client. Customers only sign in, review permissions and approve access.">
        <OAuthPoints points={['No JSON upload', 'Default customer experience']} />
        <AppButton fullWidth disabled={!builtIn || anyConnection} onClick={() => void dialog.connectWith('velmora')}>
          {connecting === 'velmora' ? waiting : builtIn ? 'Continue with Google' : 'Velmora OAuth not configured'}
        </AppButton>
      </OAuthMethodCard>
      <OAuthMethodCard
        badge="Advanced"
        title="Use custom OAuth JSON"
        text="Import a Google OAuth client created as a Desktop app. The extracted configuration is stored in the OS Keychain."
      >
        <CustomClientStatus stored={custom} readyText="Custom credentials ready" hint={report?.customClientIdHint ?? null} noneText="No custom Desktop OAuth JSON is stored." />
        <input ref={fileField} type="file" accept=".json,application/json" hidden onChange={(event) => void importFile(event)} />
        <div className="google-oauth-actions">
          <AppButton
            variant="secondary"
            leftIcon={<Upload size={16} aria-hidden="true" />}
            disabled={busy || anyConnection}
            onClick={() => fileField.current?.click()}
          >
            {custom ? 'Replace JSON' : 'Upload JSON'}
          </AppButton>
          {custom ? (
            <AppButton disabled={anyConnection || busy} onClick={() => void dialog.connectWith('custom')}>
              {connecting === 'custom' ? waiting : 'Connect with custom client'}
            </AppButton>
          ) : null}
        </div>
        {custom ? (
          <button type="button" className="google-oauth-link" disabled={busy || anyConnection} onClick={() => void removeCustom()}>
            <Trash2 size={14} aria-hidden="true" /> Remove stored custom OAuth configuration
          </button>
        ) : null}
      </OAuthMethodCard>
    </OAuthConnectFrame>
  );
}
