import { useEffect, useMemo, useState } from 'react';
import { CircleCheck, Gauge, Plus, ServerCog, ShieldCheck, TriangleAlert, Unplug, UsersRound } from 'lucide-react';
import { AppButton, SearchField } from '../kit';
import { GoogleOAuthWizard, MicrosoftOAuthWizard, OAuthAccountEditModal, ZohoOAuthWizard } from './signin';
import {
  isOAuthProvider,
  oauthAccountInputFrom,
  reconnectOAuthSender,
  signInFlowRunning,
  senderSaveRefusals,
  type OAuthConnectionResult,
} from '../senders/oauth';
import { failureText } from '../senders/commandFailure';
import { BulkDeleteSenderAccountsModal } from './components/BulkDeleteSenderAccountsModal';
import { DeleteSenderAccountModal } from './components/DeleteSenderAccountModal';
import { SendTestEmailModal } from './components/SendTestEmailModal';
import { SenderAccountCard } from './components/SenderAccountCard';
import { SenderAccountFormModal } from './components/SenderAccountFormModal';
import { SenderConnectionModal } from './components/SenderConnectionModal';
import { getOAuthProviderInfo } from '../senders/providerCatalog';
import { accountKeyOf, connectionMethodOf } from '../senders/records';
import { EDITED_SENDER_CLASH_MESSAGE, useSenderAccountsStore } from '../senders/senderAccountsStore';
import {
  allVisibleSelected,
  connectionFilterOptions,
  noFilters,
  plural,
  providerFilterOptions,
  statusFilterOptions,
  summarizeSenders,
  toggleSelected,
  toggleVisibleSelection,
  visibleSenders,
  withoutMissing,
  type BulkDeletionFailure,
  type ConnectionFilter,
  type ProviderFilter,
  type SenderFilters,
  type StatusFilter,
} from './senderAccountsView';
import { credentialRemovalFallback, deleteSendersWithCredentials, refreshSmtpCredentials, removeSenderCredential } from '../senders/senderCredentials';
import { smtpCredentialMissing, useSmtpCredentialStore } from '../senders/credentialState';
import type { AccountActionResult, OAuthAccountSettingsUpdate, OAuthProviderId, SenderAccount, SenderAccountInput, SenderStatus } from '../senders/types';
import './components/senderAccounts.css';

type OpenDialog = 'none' | 'chooser' | 'smtp-form' | 'oauth-settings' | 'google' | 'microsoft' | 'zoho';

const connectDialogOf: Readonly<Record<OAuthProviderId, OpenDialog>> = { gmail: 'google', outlook: 'microsoft', zoho: 'zoho' };
const counterIntervalMs = 60_000;

// Alerts wait for the next turn, so the screen shows the state they talk about first.
function showAlert(text: string): void {
  window.setTimeout(() => window.alert(text), 0);
}

export function SenderAccountsPage() {
  const accounts = useSenderAccountsStore((state) => state.accounts);
  const [filters, setFilters] = useState<SenderFilters>(noFilters);
  const [dialog, setDialog] = useState<OpenDialog>('none');
  const [editing, setEditing] = useState<SenderAccount | null>(null);
  const [testAccount, setTestAccount] = useState<SenderAccount | null>(null);
  const [pendingDeletion, setPendingDeletion] = useState<SenderAccount | null>(null);
  const [deletionBusy, setDeletionBusy] = useState(false);
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => new Set());
  const [bulkOpen, setBulkOpen] = useState(false);
  const [bulkBusy, setBulkBusy] = useState(false);
  const [bulkFailures, setBulkFailures] = useState<BulkDeletionFailure[]>([]);
  const [reconnecting, setReconnecting] = useState<OAuthProviderId | null>(null);

  useEffect(() => {
    const roll = () => useSenderAccountsStore.getState().ensureDailyCountersCurrent();
    roll();
    const timer = window.setInterval(roll, counterIntervalMs);
    return () => window.clearInterval(timer);
  }, []);

  useEffect(() => {
    setSelected((current) => withoutMissing(current, accounts));
  }, [accounts]);

  // Whether each SMTP sender's password is still in the secure store: asked when the page opens;
  // every later save, check or removal updates it.
  const credentials = useSmtpCredentialStore((state) => state.stored);
  useEffect(() => void refreshSmtpCredentials(useSenderAccountsStore.getState().accounts), []);

  const summary = useMemo(() => summarizeSenders(accounts), [accounts]);
  const visible = useMemo(() => visibleSenders(accounts, filters), [accounts, filters]);
  const selectedAccounts = useMemo(() => accounts.filter((account) => selected.has(account.id)), [accounts, selected]);
  const selectedInView = visible.filter((account) => selected.has(account.id)).length;
  const everyVisibleSelected = allVisibleSelected(visible, selected);

  const closeDialog = (which: OpenDialog) => {
    setDialog((current) => (current === which ? 'none' : current));
  };
  const closeConnectDialog = (which: OpenDialog) => {
    if (reconnecting) return;
    closeDialog(which);
  };

  // ---- Adding and editing ----

  const openChooser = () => {
    setEditing(null);
    setDialog('chooser');
  };

  const editSender = (account: SenderAccount) => {
    setEditing(account);
    setDialog(connectionMethodOf(account) === 'oauth' ? 'oauth-settings' : 'smtp-form');
  };

  const submitSmtpSender = (input: SenderAccountInput): AccountActionResult => {
    const store = useSenderAccountsStore.getState();
    if (!editing) return store.addAccount(input);
    const key = accountKeyOf(input.email);
    const method = input.connectionMethod ?? 'smtp';
    const clash = store.accounts.some(
      (account) => account.id !== editing.id && accountKeyOf(account.email) === key && connectionMethodOf(account) === method,
    );
    if (clash) return { success: false, message: EDITED_SENDER_CLASH_MESSAGE };
    store.updateAccount(editing.id, input);
    return { success: true };
  };

  const saveOAuthSettings = (accountId: string, update: OAuthAccountSettingsUpdate) => {
    useSenderAccountsStore.getState().updateOAuthAccountSettings(accountId, update);
    closeDialog('oauth-settings');
    setEditing(null);
  };

  const connected = (provider: OAuthProviderId) => (result: OAuthConnectionResult) => {
    const added = useSenderAccountsStore.getState().addOAuthAccount(oauthAccountInputFrom(provider, result));
    if (!added.success) {
      showAlert(added.message || senderSaveRefusals[provider]);
      return;
    }
    closeDialog(connectDialogOf[provider]);
  };

  const reconnect = async (account: SenderAccount) => {
    const info = getOAuthProviderInfo(account.provider);
    if (!isOAuthProvider(account.provider)) {
      showAlert(`${info?.apiLabel ?? 'This API provider'} connection is not implemented yet.`);
      return;
    }
    const provider = account.provider;
    // A sign-in of this provider already runs: this one is refused with an alert, and the marks
    // stay with the running one.
    const refused = signInFlowRunning(provider);
    if (!refused) setReconnecting(provider);
    try {
      const outcome = await reconnectOAuthSender(account, info?.apiLabel);
      if (outcome.kind === 'needs-client') setDialog(connectDialogOf[provider]);
      if (outcome.kind === 'reconnected') useSenderAccountsStore.getState().updateOAuthConnection(account.id, outcome.input);
      showAlert(outcome.alert);
    } finally {
      if (!refused) setReconnecting(null);
    }
  };

  const changeStatus = (account: SenderAccount, status: SenderStatus) => {
    useSenderAccountsStore.getState().updateStatus(account.id, status);
  };

  // ---- Deleting ----

  const confirmDeletion = async () => {
    const account = pendingDeletion;
    if (!account || deletionBusy) return;
    setDeletionBusy(true);
    try {
      await removeSenderCredential(account);
      setPendingDeletion(null);
      useSenderAccountsStore.getState().deleteAccount(account.id);
    } catch (error) {
      showAlert(
        `The sender account was not deleted because its secure credential could not be removed.\n\n${failureText(error, credentialRemovalFallback)}`,
      );
    } finally {
      setDeletionBusy(false);
    }
  };

  const openBulkDeletion = () => {
    if (selected.size === 0) return;
    setBulkFailures([]);
    setBulkOpen(true);
  };

  const confirmBulkDeletion = async () => {
    if (bulkBusy || selectedAccounts.length === 0) return;
    setBulkBusy(true);
    const failures = await deleteSendersWithCredentials(selectedAccounts, (id) => useSenderAccountsStore.getState().deleteAccount(id));
    setSelected(new Set(failures.map((failure) => failure.accountId)));
    setBulkFailures(failures);
    setBulkBusy(false);
    if (failures.length === 0) setBulkOpen(false);
  };

  const cancelBulkDeletion = () => {
    if (bulkBusy) return;
    setBulkOpen(false);
    setBulkFailures([]);
  };

  const setFilter = <K extends keyof SenderFilters>(key: K, value: SenderFilters[K]) => setFilters((current) => ({ ...current, [key]: value }));

  const toolbarIcon = accounts.some((account) => account.status === 'error') ? (
    <TriangleAlert size={16} aria-hidden="true" />
  ) : accounts.some((account) => account.status === 'disconnected') ? (
    <Unplug size={16} aria-hidden="true" />
  ) : (
    <CircleCheck size={16} aria-hidden="true" />
  );

  return (
    <div className="accounts-page">
      <header className="accounts-header">
        <div>
          <span className="eyebrow">
            <ServerCog size={14} aria-hidden="true" /> Sender Infrastructure
          </span>
          <h2>Sender Accounts</h2>
          <p>Manage sender identities, provider connections, mailbox access and daily sending capacity.</p>
        </div>
        <AppButton leftIcon={<Plus size={16} aria-hidden="true" />} onClick={openChooser}>
          Add sender account
        </AppButton>
      </header>

      <section className="account-summary-grid" aria-label="Sender summary">
        <div className="account-summary-card">
          <UsersRound size={18} aria-hidden="true" />
          <span>Total accounts</span>
          <strong>{summary.total.toLocaleString()}</strong>
          <small>All stored sender identities</small>
        </div>
        <div className="account-summary-card">
          <ShieldCheck size={18} aria-hidden="true" />
          <span>Connected</span>
          <strong>{summary.connected.toLocaleString()}</strong>
          <small>Available for campaign sending</small>
        </div>
        <div className="account-summary-card">
          <Gauge size={18} aria-hidden="true" />
          <span>Daily capacity</span>
          <strong>{summary.dailyCapacity.toLocaleString()}</strong>
          <small>{`${summary.sentToday.toLocaleString()} sent today`}</small>
        </div>
      </section>

      <section className="accounts-toolbar" aria-label="Sender filters">
        <SearchField
          containerClassName="accounts-search"
          placeholder="Search sender accounts"
          aria-label="Search sender accounts"
          value={filters.search}
          onChange={(event) => setFilter('search', event.target.value)}
          onClear={() => setFilter('search', '')}
        />
        <select aria-label="Status" value={filters.status} onChange={(event) => setFilter('status', event.target.value as StatusFilter)}>
          {statusFilterOptions.map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </select>
        <select aria-label="Provider" value={filters.provider} onChange={(event) => setFilter('provider', event.target.value as ProviderFilter)}>
          {providerFilterOptions.map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </select>
        <select aria-label="Connection" value={filters.connection} onChange={(event) => setFilter('connection', event.target.value as ConnectionFilter)}>
          {connectionFilterOptions.map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </select>
        <div className="accounts-toolbar-side">
          <span className="accounts-visible-count">
            {toolbarIcon}
            {`${visible.length} visible ${plural(visible.length, 'account', 'accounts')}`}
          </span>
          <AppButton variant="ghost" size="small" disabled={visible.length === 0} onClick={() => setSelected((current) => toggleVisibleSelection(visible, current))}>
            {everyVisibleSelected ? 'Clear visible' : 'Select all visible'}
          </AppButton>
        </div>
      </section>

      {selected.size > 0 ? (
        <section className="accounts-selection-bar" aria-label="Selection">
          <strong>{`${selected.size}${plural(selected.size, ' sender account', ' sender accounts')} selected`}</strong>
          <span>{`${selectedInView} selected in the current view`}</span>
          <AppButton variant="ghost" size="small" onClick={() => setSelected(new Set())}>
            Clear selection
          </AppButton>
          <AppButton variant="danger" size="small" onClick={openBulkDeletion}>
            Delete selected
          </AppButton>
        </section>
      ) : null}

      {visible.length > 0 ? (
        <div className="accounts-grid">
          {visible.map((account) => (
            <SenderAccountCard
              key={account.id}
              account={account}
              credentialMissing={smtpCredentialMissing(account, credentials)}
              isSelected={selected.has(account.id)}
              onSelectionChange={(id) => setSelected((current) => toggleSelected(current, id))}
              onEdit={editSender}
              onDelete={setPendingDeletion}
              onSendTest={setTestAccount}
              onReconnectOAuth={(target) => void reconnect(target)}
              onStatusChange={changeStatus}
            />
          ))}
        </div>
      ) : (
        <section className="ui-empty-state accounts-empty-state">
          <div className="ui-empty-state__icon">
            <ServerCog size={30} aria-hidden="true" />
          </div>
          <span className="eyebrow">Sender Workspace</span>
          {accounts.length === 0 ? (
            <>
              <h3>Connect your first sender account</h3>
              <p>Add a Gmail, Outlook, Zoho, SMTP or transactional email identity to prepare Velmora for real campaign delivery.</p>
              <div className="ui-empty-state__action">
                <AppButton leftIcon={<Plus size={16} aria-hidden="true" />} onClick={openChooser}>
                  Add sender account
                </AppButton>
              </div>
            </>
          ) : (
            <>
              <h3>No sender accounts match your filters</h3>
              <p>Change the selected provider, connection status or search phrase.</p>
            </>
          )}
        </section>
      )}

      <SenderConnectionModal
        open={dialog === 'chooser'}
        connectingProvider={reconnecting}
        onClose={() => closeDialog('chooser')}
        onOpenSmtp={() => {
          setEditing(null);
          setDialog('smtp-form');
        }}
        onConnectGmail={() => setDialog('google')}
        onConnectMicrosoft={() => setDialog('microsoft')}
        onConnectZoho={() => setDialog('zoho')}
      />
      <SenderAccountFormModal
        open={dialog === 'smtp-form'}
        account={editing}
        onClose={() => {
          closeDialog('smtp-form');
          setEditing(null);
        }}
        onSubmit={submitSmtpSender}
      />
      <OAuthAccountEditModal
        account={dialog === 'oauth-settings' ? editing : null}
        onClose={() => {
          closeDialog('oauth-settings');
          setEditing(null);
        }}
        onSave={saveOAuthSettings}
      />
      <GoogleOAuthWizard open={dialog === 'google'} onClose={() => closeConnectDialog('google')} onConnected={connected('gmail')} />
      <MicrosoftOAuthWizard open={dialog === 'microsoft'} onClose={() => closeConnectDialog('microsoft')} onConnected={connected('outlook')} />
      <ZohoOAuthWizard open={dialog === 'zoho'} onClose={() => closeConnectDialog('zoho')} onConnected={connected('zoho')} />
      <SendTestEmailModal account={testAccount} onClose={() => setTestAccount(null)} />
      <DeleteSenderAccountModal account={pendingDeletion} busy={deletionBusy} onCancel={() => setPendingDeletion(null)} onConfirm={() => void confirmDeletion()} />
      <BulkDeleteSenderAccountsModal
        accounts={bulkOpen ? selectedAccounts : []}
        busy={bulkBusy}
        failures={bulkFailures}
        onCancel={cancelBulkDeletion}
        onConfirm={() => void confirmBulkDeletion()}
      />
    </div>
  );
}
