// The connect dialog of a provider that offers the built-in client and a custom client with one
// extra setting beside the client id (Microsoft's tenant, Zoho's data centre).

import { useState, type FormEvent, type ReactNode } from 'react';
import { Trash2 } from 'lucide-react';
import type { OAuthConfigurationSource, OAuthProviderId } from '../../senders';
import { AppButton } from '../../kit';
import type { GoogleOAuthConfiguration } from '../../senders/oauth/types';
import { CustomClientStatus, OAuthConnectFrame, OAuthMethodCard, OAuthPoints } from './OAuthConnectFrame';
import { useOAuthConnectDialog } from './useOAuthConnectDialog';

export interface CustomClientOAuthService<Report, Result> {
  getConfiguration(): Promise<Report>;
  connect(source: OAuthConfigurationSource): Promise<Result>;
  removeCustomConfiguration(): Promise<{ message: string }>;
}

export interface CustomClientWizardProvider<Report extends GoogleOAuthConfiguration, Result> {
  // "Microsoft" or "Zoho": the connect dialog's own texts are built from it.
  providerName: string;
  providerId: OAuthProviderId;
  titleId: string;
  kicker: string;
  intro: string;
  securityNote: string;
  builtInText: string;
  builtInPoints: string[];
  customTitle: string;
  customText: string;
  clientIdLabel: string;
  clientIdPlaceholder: string;
  clientIdRequired: string;
  service: CustomClientOAuthService<Report, Result>;
  // The extra setting: its value when the dialog opens and as the report gives it.
  settingDefault: string;
  settingFromReport: (report: Report) => string;
  renderSetting: (value: string, change: (value: string) => void) => ReactNode;
  saveCustomClient: (clientId: string, setting: string) => Promise<{ message: string }>;
}

export interface CustomClientOAuthWizardProps<Result> {
  open: boolean;
  onClose: () => void;
  onConnected: (result: Result) => void;
}

export function CustomClientOAuthWizard<Report extends GoogleOAuthConfiguration, Result>({
  provider,
  open,
  onClose,
  onConnected,
}: CustomClientOAuthWizardProps<Result> & { provider: CustomClientWizardProvider<Report, Result> }) {
  const name = provider.providerName;
  const [clientId, setClientId] = useState('');
  const [setting, setSetting] = useState(provider.settingDefault);
  const dialog = useOAuthConnectDialog({
    open,
    provider: provider.providerId,
    texts: {
      providerName: name,
      inspectFailure: `Could not inspect ${name} OAuth configuration.`,
      authorizationFailure: `${name} authorization failed.`,
    },
    load: () => provider.service.getConfiguration(),
    connect: (source) => provider.service.connect(source),
    onConnected,
    onClose,
    onOpen: () => setClientId(''),
    onReport: (report) => setSetting(provider.settingFromReport(report)),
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
      dialog.setError(provider.clientIdRequired);
      return;
    }
    await dialog.changeStoredClient(async () => {
      const result = await provider.saveCustomClient(id, setting);
      setClientId('');
      return result;
    }, `Could not save ${name} OAuth configuration.`);
  };

  const removeCustom = () =>
    dialog.changeStoredClient(() => provider.service.removeCustomConfiguration(), `Could not remove ${name} OAuth configuration.`);

  return (
    <OAuthConnectFrame
      titleId={provider.titleId}
      kicker={provider.kicker}
      title={`Connect ${name} sender`}
      intro={provider.intro}
      closeLabel={`Close ${name} OAuth connection`}
      closeOnBackdrop={false}
      loadingText={`Inspecting ${name} OAuth setup…`}
      loading={dialog.loading && report === null}
      success={dialog.success}
      error={dialog.error}
      securityNote={provider.securityNote}
      onClose={onClose}
    >
      <OAuthMethodCard badge="Recommended" recommended title={`Velmora ${name} OAuth`} text={provider.builtInText}>
        <OAuthPoints points={provider.builtInPoints} />
        <AppButton fullWidth loading={connecting === 'velmora'} disabled={!builtIn || anyConnection} onClick={() => void dialog.connectWith('velmora')}>
          {builtIn ? `Connect ${name}` : 'Built-in client not configured'}
        </AppButton>
      </OAuthMethodCard>
      <OAuthMethodCard badge="Custom app" title={provider.customTitle} text={provider.customText}>
        <CustomClientStatus
          stored={custom}
          readyText={`Custom ${name} app ready`}
          hint={report?.customClientIdHint ?? null}
          noneText={`No custom ${name} client ID stored yet.`}
        />
        <form className="google-oauth-form" onSubmit={(event) => void save(event)} noValidate>
          <label className="form-field">
            <span>{provider.clientIdLabel}</span>
            <input value={clientId} placeholder={provider.clientIdPlaceholder} onChange={(event) => setClientId(event.target.value)} />
          </label>
          {provider.renderSetting(setting, setSetting)}
          <div className="google-oauth-actions">
            <AppButton type="submit" variant="secondary" loading={busy} disabled={anyConnection}>
              Save {name} app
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
