import { useEffect, useRef, useState } from 'react';
import { CircleCheck, Ellipsis, Pencil, RefreshCw, Send, TriangleAlert } from 'lucide-react';
import { AppButton } from '../../kit';
import { getOAuthProviderInfo } from '../../senders/providerCatalog';
import { connectionMethodOf } from '../../senders/records';
import {
  asMissingCredential,
  acceptanceText,
  cardMenuItems,
  cardMessageLine,
  healthLabels,
  healthLevel,
  isSendable,
  providerLine,
  senderStatusLabels,
  usagePercent,
  type CardAction,
} from '../senderAccountsView';
import type { SenderAccount, SenderStatus } from '../../senders/types';

export interface SenderAccountCardProps {
  account: SenderAccount;
  isSelected?: boolean;
  onSelectionChange: (id: string) => void;
  onEdit: (account: SenderAccount) => void;
  onDelete: (account: SenderAccount) => void;
  onSendTest: (account: SenderAccount) => void;
  onReconnectOAuth: (account: SenderAccount) => void;
  onStatusChange: (account: SenderAccount, status: SenderStatus) => void;
  // The sender's password is known to be missing from the secure store.
  credentialMissing?: boolean;
}

function figure(value: number | undefined): string {
  return (typeof value === 'number' && Number.isFinite(value) ? value : 0).toLocaleString();
}

export function SenderAccountCard(props: SenderAccountCardProps) {
  const { account, isSelected = false, credentialMissing = false } = props;
  // What the card shows: a sender whose password is missing needs attention and cannot send,
  // whatever its record says. The actions get the record itself.
  const shown = credentialMissing ? asMissingCredential(account) : account;
  const [menuOpen, setMenuOpen] = useState(false);
  const menu = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!menuOpen) return;
    const onPress = (event: MouseEvent) => {
      if (menu.current && !menu.current.contains(event.target as Node)) setMenuOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [menuOpen]);

  const oauth = connectionMethodOf(account) === 'oauth';
  const info = getOAuthProviderInfo(account.provider);
  const sendable = isSendable(shown);
  const usage = usagePercent(shown);
  const health = healthLevel(shown);
  const message = cardMessageLine(shown);
  const acceptance = acceptanceText(account);

  const run = (action: CardAction) => {
    setMenuOpen(false);
    if (action === 'send-test') props.onSendTest(account);
    else if (action === 'edit' || action === 'edit-verify') props.onEdit(account);
    else if (action === 'reconnect') props.onReconnectOAuth(account);
    else if (action === 'pause') props.onStatusChange(account, 'disconnected');
    else props.onDelete(account);
  };

  const features = oauth
    ? [
        { label: info?.apiLabel ?? 'Email API', value: 'Connected' },
        { label: 'OAuth', value: 'Secure' },
        { label: 'Mailbox', value: info?.name ?? 'API' },
      ]
    : [
        { label: 'SMTP', value: account.smtpEnabled ? 'Enabled' : 'Disabled' },
        { label: 'IMAP', value: account.imapEnabled ? 'Enabled' : 'Disabled' },
      ];

  return (
    <article className={`account-card-panel${isSelected ? ' account-card-panel-selected' : ''}`} aria-label={account.name}>
      <header className="account-card-top">
        <input
          type="checkbox"
          className="account-card-select"
          checked={isSelected}
          title={isSelected ? 'Remove sender account from selection' : 'Select sender account'}
          aria-label={`Select ${account.name}`}
          onChange={() => props.onSelectionChange(account.id)}
        />
        <span className="account-card-mark" style={{ background: account.color }} aria-hidden="true">
          {(account.name.trim()[0] ?? account.email[0] ?? '?').toUpperCase()}
        </span>
        <div className="account-card-identity">
          <div className="account-card-title">
            <h3 title={account.name}>{account.name}</h3>
            <span className={`account-status-badge account-status-${shown.status}`}>{senderStatusLabels[shown.status] ?? shown.status}</span>
          </div>
          <p className="account-card-email" title={account.email}>
            {account.email}
          </p>
          <p className="account-card-provider" title={providerLine(account)}>
            {providerLine(account)}
          </p>
        </div>
        <div className="account-card-menu" ref={menu}>
          <button
            type="button"
            className="icon-button"
            aria-label={`Open actions for ${account.name}`}
            aria-haspopup="menu"
            aria-expanded={menuOpen}
            onClick={() => setMenuOpen((open) => !open)}
          >
            <Ellipsis size={18} aria-hidden="true" />
          </button>
          {menuOpen ? (
            <div className="account-card-menu-list" role="menu">
              {cardMenuItems(shown).map((item) => (
                <button
                  key={item.action}
                  type="button"
                  role="menuitem"
                  className={item.danger ? 'account-card-menu-danger' : undefined}
                  onClick={() => run(item.action)}
                >
                  {item.label}
                </button>
              ))}
            </div>
          ) : null}
        </div>
      </header>

      <section className="account-card-usage" aria-label="Daily sending">
        <div>
          <span>Daily sending</span>
          <strong>{`${figure(account.sentToday)} / ${figure(account.dailyLimit)}`}</strong>
          <span className="account-card-usage-percent">{`${usage}%`}</span>
        </div>
        <div className="account-card-bar" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={usage}>
          <span style={{ width: `${usage}%` }} />
        </div>
      </section>

      <section className={`account-card-health account-card-health-${health}`} aria-label="Delivery health">
        <div className="account-card-health-head">
          {health === 'healthy' ? <CircleCheck size={16} aria-hidden="true" /> : <TriangleAlert size={16} aria-hidden="true" />}
          <strong>{healthLabels[health]}</strong>
          {acceptance ? <span>{`${acceptance} acceptance`}</span> : null}
        </div>
        <dl className="account-card-figures">
          <div>
            <dt>Attempts</dt>
            <dd>{figure(account.totalDeliveryAttempts)}</dd>
          </div>
          <div>
            <dt>Accepted</dt>
            <dd>{figure(account.acceptedDeliveries)}</dd>
          </div>
          <div>
            <dt>Failures</dt>
            <dd>{figure(account.failedDeliveryAttempts)}</dd>
          </div>
          <div>
            <dt>Failure streak</dt>
            <dd>{figure(account.consecutiveFailures)}</dd>
          </div>
        </dl>
        {message ? <p className="account-card-message">{message}</p> : null}
      </section>

      <dl className="account-card-features">
        {features.map((feature) => (
          <div key={feature.label}>
            <dt>{feature.label}</dt>
            <dd>{feature.value}</dd>
          </div>
        ))}
      </dl>

      <footer className="account-card-footer">
        <div className="account-card-signature">
          <span>Signature</span>
          <strong>{(account.signature ?? '').trim() !== '' ? 'Configured' : 'Not configured'}</strong>
        </div>
        <div className="account-card-actions">
          {sendable ? (
            <AppButton size="small" variant="secondary" leftIcon={<Send size={14} aria-hidden="true" />} onClick={() => props.onSendTest(account)}>
              Send test
            </AppButton>
          ) : null}
          {oauth ? (
            <AppButton size="small" variant="secondary" leftIcon={<RefreshCw size={14} aria-hidden="true" />} onClick={() => props.onReconnectOAuth(account)}>
              Reconnect
            </AppButton>
          ) : (
            <AppButton size="small" variant="secondary" leftIcon={<Pencil size={14} aria-hidden="true" />} onClick={() => props.onEdit(account)}>
              Edit
            </AppButton>
          )}
        </div>
      </footer>
    </article>
  );
}
