import { Send } from 'lucide-react';
import { getSenderTransportLabel, type SenderAccount } from '../../senders';
import type { CampaignSendingMode, SenderRotationStrategy } from '../../campaignDomain/types';
import type { CampaignDraft } from './campaignDraft';
import { EmptyStoreNotice, Figure, SectionHeading } from './formParts';
import { providerLabel, rotationStrategies } from './formLabels';
import { isReady, type PoolFigures, type ReadinessById } from './senderPool';

export interface SenderSectionProps {
  accounts: readonly SenderAccount[];
  readiness: ReadinessById;
  draft: Pick<CampaignDraft, 'senderAccountId' | 'sendingMode' | 'senderPoolAccountIds' | 'senderRotationStrategy' | 'senderFailoverEnabled'>;
  figures: PoolFigures;
  onChoosePrimary: (id: string) => void;
  onModeChange: (mode: CampaignSendingMode) => void;
  onTogglePool: (account: SenderAccount, checked: boolean) => void;
  onMakePrimary: (account: SenderAccount) => void;
  onStrategyChange: (strategy: SenderRotationStrategy) => void;
  onFailoverChange: (enabled: boolean) => void;
}

function senderOption(account: SenderAccount, readiness: ReadinessById): string {
  const base = `${account.name} — ${account.email} (${getSenderTransportLabel(account)})`;
  const verdict = readiness.get(account.id);
  return verdict && !verdict.ready ? `${base} — ${verdict.message}` : base;
}

function addressLine(account: SenderAccount): string {
  return `${account.email} · ${providerLabel(account.provider)}`;
}

export function SenderSection(props: SenderSectionProps) {
  const { accounts, readiness, draft, figures } = props;
  const primary = accounts.find((account) => account.id === draft.senderAccountId);
  const pool = draft.sendingMode === 'pool';
  return (
    <section className="form-section">
      <SectionHeading icon={<Send size={18} />} title="Sender Configuration" help="Choose one fixed sender or build a campaign-specific sender pool." />
      {accounts.length === 0 ? (
        <EmptyStoreNotice title="No Sender Accounts available" text="Open Sender Accounts and connect an email identity before creating a campaign." />
      ) : (
        <>
          <label className="form-field">
            <span>Sender account</span>
            <select value={primary ? primary.id : ''} onChange={(event) => props.onChoosePrimary(event.target.value)}>
              <option value="">Select a sender account</option>
              {accounts.map((account) => (
                <option key={account.id} value={account.id} disabled={!isReady(readiness, account.id)}>
                  {senderOption(account, readiness)}
                </option>
              ))}
            </select>
          </label>

          <div className="campaign-sending-mode" role="group" aria-label="Sending mode">
            <button type="button" className={pool ? '' : 'is-active'} aria-pressed={!pool} onClick={() => props.onModeChange('single')}>
              Single sender
            </button>
            <button type="button" className={pool ? 'is-active' : ''} aria-pressed={pool} onClick={() => props.onModeChange('pool')}>
              Sender pool
            </button>
          </div>

          {pool ? (
            <>
              <ul className="campaign-pool-account-list" aria-label="Sender pool">
                {accounts
                  .filter((account) => isReady(readiness, account.id))
                  .map((account) => {
                    const isPrimary = account.id === draft.senderAccountId;
                    const ticked = isPrimary || draft.senderPoolAccountIds.includes(account.id);
                    return (
                      <li key={account.id} className={ticked ? 'is-selected' : ''}>
                        <label>
                          <input
                            type="checkbox"
                            checked={ticked}
                            disabled={isPrimary}
                            aria-label={`Use ${account.name} in the pool`}
                            onChange={(event) => props.onTogglePool(account, event.target.checked)}
                          />
                          <span className="campaign-color-dot" style={{ background: account.color }} aria-hidden="true" />
                          <span className="campaign-pool-account-text">
                            <strong>{account.name}</strong>
                            <small>{addressLine(account)}</small>
                          </span>
                        </label>
                        {isPrimary ? (
                          <span className="campaign-pool-primary">Primary</span>
                        ) : ticked ? (
                          <button type="button" className="text-button" onClick={() => props.onMakePrimary(account)}>
                            Make primary
                          </button>
                        ) : null}
                      </li>
                    );
                  })}
              </ul>
              <div className="campaign-pool-options">
                <label className="form-field">
                  <span>Rotation strategy</span>
                  <select value={draft.senderRotationStrategy} onChange={(event) => props.onStrategyChange(event.target.value as SenderRotationStrategy)}>
                    {rotationStrategies.map((strategy) => (
                      <option key={strategy.value} value={strategy.value}>
                        {strategy.label}
                      </option>
                    ))}
                  </select>
                </label>
                <label className="campaign-failover-option">
                  <input type="checkbox" checked={draft.senderFailoverEnabled} onChange={(event) => props.onFailoverChange(event.target.checked)} />
                  <span>
                    <strong>Automatic failover</strong>
                    <small>Continue through another pool sender when the current sender becomes unavailable.</small>
                  </span>
                </label>
              </div>
            </>
          ) : null}

          <div className="campaign-sender-summary">
            <Figure label="Daily limit" value={figures.dailyLimit} />
            <Figure label="Sent today" value={figures.sentToday} />
            <Figure label="Remaining" value={figures.remaining} />
          </div>

          {primary ? (
            <div className="campaign-selected-sender">
              <span className="campaign-color-dot" style={{ background: primary.color }} aria-hidden="true" />
              <div className="campaign-selected-sender-text">
                <strong>{primary.name}</strong>
                <small>{addressLine(primary)}</small>
              </div>
              <div className="campaign-selected-sender-flags">
                <span>{getSenderTransportLabel(primary)}</span>
                <span className={isReady(readiness, primary.id) ? 'is-ready' : 'is-attention'}>{isReady(readiness, primary.id) ? 'Ready' : 'Needs attention'}</span>
                <span>Warmup {primary.warmupEnabled ? 'On' : 'Off'}</span>
              </div>
            </div>
          ) : null}
        </>
      )}
    </section>
  );
}
