import { useEffect, useState, type FormEvent } from 'react';
import { Check, Flame, X } from 'lucide-react';
import { getOAuthProviderInfo, type OAuthAccountSettingsUpdate, type SenderAccount } from '../../senders';
import { AppButton, ModalBackdrop } from '../../kit';
import { oauthSenderColors, oauthSettingsFieldsOf, oauthSettingsUpdateFrom, type OAuthSettingsFields } from '../../senders/oauth/oauthSenders';
import './oauthDialogs.css';

export interface OAuthAccountEditModalProps {
  account?: SenderAccount | null;
  onClose: () => void;
  onSave: (accountId: string, update: OAuthAccountSettingsUpdate) => void;
}

const initialFields: OAuthSettingsFields = { name: '', dailyLimit: '50', signature: '', color: '#4285F4', warmupEnabled: false };

// Edits an OAuth sender's campaign settings; its authorization and stored credential stay as they are.
export function OAuthAccountEditModal({ account, onClose, onSave }: OAuthAccountEditModalProps) {
  const [fields, setFields] = useState<OAuthSettingsFields>(initialFields);
  const [error, setError] = useState('');

  useEffect(() => {
    if (!account) return;
    setFields(oauthSettingsFieldsOf(account));
    setError('');
  }, [account]);

  if (!account) return null;

  const info = getOAuthProviderInfo(account.provider);
  const apiLabel = info?.apiLabel ?? 'Email API';
  const providerName = info?.name ?? 'OAuth provider';
  const edit = (change: Partial<OAuthSettingsFields>) => setFields((current) => ({ ...current, ...change }));

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const checked = oauthSettingsUpdateFrom(fields);
    if ('error' in checked) {
      setError(checked.error);
      return;
    }
    setError('');
    onSave(account.id, checked.update);
  };

  return (
    <ModalBackdrop onClose={onClose}>
      <div className="oauth-account-edit-modal ui-dialog" role="dialog" aria-modal="true" aria-labelledby="oauth-account-title">
        <header className="oauth-account-header ui-dialog-header ui-dialog-header-bar">
          <div>
            <span className="oauth-account-kicker ui-dialog-kicker">{`${apiLabel} sender`}</span>
            <h2 id="oauth-account-title">Edit sender settings</h2>
            <p>{`Update campaign preferences without changing the ${info?.authorizationLabel ?? 'OAuth authorization'} or stored OAuth credentials.`}</p>
          </div>
          <button type="button" className="modal-close-button" aria-label={`Close ${apiLabel} sender editor`} onClick={onClose}>
            <X size={18} aria-hidden="true" />
          </button>
        </header>
        <form className="oauth-account-form" onSubmit={submit} noValidate>
          <div className="oauth-account-identity">
            <span className="oauth-account-mark" style={{ background: fields.color }} aria-hidden="true" />
            <div>
              <strong>{account.email}</strong>
              <small>{`${providerName} OAuth connected sender`}</small>
            </div>
            <span className="status-badge">Connected</span>
          </div>
          <div className="form-grid">
            <label className="form-field">
              <span>Display name</span>
              <input autoFocus data-autofocus value={fields.name} placeholder="Sender display name" onChange={(event) => edit({ name: event.target.value })} />
            </label>
            <label className="form-field">
              <span>Daily sending limit</span>
              <input type="number" min={1} max={100000} step={1} value={fields.dailyLimit} onChange={(event) => edit({ dailyLimit: event.target.value })} />
            </label>
          </div>
          <label className="form-field">
            <span>Email signature</span>
            <textarea
              rows={6}
              value={fields.signature}
              placeholder="Add the signature appended to emails from this sender."
              onChange={(event) => edit({ signature: event.target.value })}
            />
          </label>
          <div className="oauth-account-colors">
            <div>
              <strong>Account color</strong>
              <small>Used across sender cards and campaign selectors.</small>
            </div>
            <div className="oauth-account-color-options">
              {oauthSenderColors.map((color) => (
                <button
                  key={color}
                  type="button"
                  className={`oauth-account-color${fields.color === color ? ' selected' : ''}`}
                  style={{ background: color }}
                  aria-label={`Use account color ${color}`}
                  aria-pressed={fields.color === color}
                  onClick={() => edit({ color })}
                >
                  {fields.color === color ? <Check size={14} aria-hidden="true" /> : null}
                </button>
              ))}
            </div>
          </div>
          <label className="oauth-account-warmup">
            <Flame size={18} aria-hidden="true" />
            <span>
              <strong>Warmup</strong>
              <small>{`Store the warmup preference for this ${providerName} sender.`}</small>
            </span>
            <input type="checkbox" aria-label="Warmup" checked={fields.warmupEnabled} onChange={(event) => edit({ warmupEnabled: event.target.checked })} />
          </label>
          {error ? (
            <div className="form-error" role="alert">
              {error}
            </div>
          ) : null}
          <footer className="oauth-account-footer">
            <AppButton variant="secondary" onClick={onClose}>
              Cancel
            </AppButton>
            <AppButton type="submit">{`Save ${providerName} settings`}</AppButton>
          </footer>
        </form>
      </div>
    </ModalBackdrop>
  );
}
