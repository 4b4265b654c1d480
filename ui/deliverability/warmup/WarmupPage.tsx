import { useEffect, useMemo, useState } from 'react';
import { Activity, ChevronDown, ChevronUp, Flame, Pause, Play, ShieldCheck, Target } from 'lucide-react';
import { useSenderAccountsStore } from '../../senders/senderAccountsStore';
import { useWarmupStore } from './warmupStore';
import { fieldNumber, scheduleDateLabel, titleCase, warmupCards, warmupSummary, type WarmupCard } from './warmupView';
import type { WarmupProfileChanges } from './warmupTypes';
import './warmup.css';

// The warm-up planner's page: a profile per sender, its advised volume for today, risks and a
// seven-day projection. Advisory: nothing here limits sending.
export function WarmupPage() {
  const senders = useSenderAccountsStore((state) => state.accounts);
  const profiles = useWarmupStore((state) => state.profiles);
  const activities = useWarmupStore((state) => state.activities);
  const [openId, setOpenId] = useState<string | null>(null);

  useEffect(() => {
    const { ensureProfiles, resetToday } = useWarmupStore.getState();
    ensureProfiles(senders);
    resetToday();
  }, [senders]);

  const cards = useMemo(() => warmupCards(senders, profiles, new Date()), [senders, profiles]);
  const summary = warmupSummary(cards);
  const latest = activities[0];
  const update = (id: string, changes: WarmupProfileChanges) => useWarmupStore.getState().updateProfile(id, changes);

  return (
    <div className="warmup-page">
      <header className="warmup-header">
        <div>
          <span className="eyebrow">
            <Flame size={15} aria-hidden="true" /> Warm-up Intelligence
          </span>
          <h2>Warm-up Engine</h2>
          <p>Adaptive volume planning, reputation scoring, risk detection and seven-day schedules for every sender.</p>
        </div>
        <span className="warmup-badge">B2.3 Engine</span>
      </header>

      <section className="warmup-summary-grid" aria-label="Warm-up summary">
        <SummaryCard label="Active profiles" value={String(summary.activeProfiles)} />
        <SummaryCard label="Planned today" value={String(summary.plannedToday)} />
        <SummaryCard label="Completed today" value={String(summary.completedToday)} />
        <SummaryCard label="Average reputation" value={`${summary.averageReputation}/100`} />
        <SummaryCard label="High-risk senders" value={String(summary.highRiskSenders)} />
      </section>

      {senders.length === 0 ? <p className="warmup-empty">Add a sender account to create its warm-up profile automatically.</p> : null}

      <div className="warmup-cards">
        {cards.map((card) => (
          <WarmupSenderCard
            key={card.sender.id}
            card={card}
            open={openId === card.sender.id}
            onToggleDetails={() => setOpenId((current) => (current === card.sender.id ? null : card.sender.id))}
            onChange={(changes) => update(card.sender.id, changes)}
          />
        ))}
      </div>

      {latest ? (
        <section className="warmup-activity" aria-label="Latest warm-up activity">
          <Activity size={16} aria-hidden="true" />
          <span>{latest.message}</span>
          <time dateTime={latest.createdAt}>{new Date(latest.createdAt).toLocaleString('en-IN')}</time>
        </section>
      ) : null}
    </div>
  );
}

function SummaryCard({ label, value }: { label: string; value: string }) {
  return (
    <article className="warmup-summary-card">
      <span>{label}</span>
      <strong>{value}</strong>
    </article>
  );
}

interface CardProps {
  card: WarmupCard;
  open: boolean;
  onToggleDetails: () => void;
  onChange: (changes: WarmupProfileChanges) => void;
}

function WarmupSenderCard({ card, open, onToggleDetails, onChange }: CardProps) {
  const { sender, profile, plan } = card;
  return (
    <article className={`warmup-card warmup-risk-${plan.riskLevel}`} aria-label={`Warm-up of ${sender.email}`}>
      <div className="warmup-card-head">
        <span className={`warmup-stage-dot warmup-stage-${plan.stage}`} aria-hidden="true" />
        <div className="warmup-card-identity">
          <strong>{sender.name}</strong>
          <span>{sender.email}</span>
        </div>
        <button
          type="button"
          className={profile.enabled ? 'warmup-switch on' : 'warmup-switch'}
          title={profile.enabled ? 'Pause warm-up' : 'Enable warm-up'}
          aria-label={profile.enabled ? 'Pause warm-up' : 'Enable warm-up'}
          aria-pressed={profile.enabled}
          onClick={() => onChange({ enabled: !profile.enabled })}
        >
          {profile.enabled ? <Pause size={15} aria-hidden="true" /> : <Play size={15} aria-hidden="true" />}
        </button>
        <button type="button" className="warmup-details-button" aria-expanded={open} onClick={onToggleDetails}>
          Warm-up details
          {open ? <ChevronUp size={15} aria-hidden="true" /> : <ChevronDown size={15} aria-hidden="true" />}
        </button>
      </div>

      <dl className="warmup-figures">
        <Figure label="Stage" value={titleCase(plan.stage)} />
        <Figure label="Reputation" value={`${plan.reputationScore}/100`} />
        <Figure label="Health" value={`${plan.healthScore}/100`} />
        <Figure label="Today" value={`${profile.completedToday}/${plan.dailyTarget}`} />
      </dl>
      <div className="warmup-progress" role="progressbar" aria-label="Today's progress" aria-valuemin={0} aria-valuemax={100} aria-valuenow={plan.progressPercent}>
        <span style={{ width: `${plan.progressPercent}%` }} />
      </div>
      <div className="warmup-card-foot">
        <p className="warmup-recommendation">{plan.recommendation}</p>
        <span className={`warmup-risk-badge warmup-risk-badge-${plan.riskLevel}`}>{`${titleCase(plan.riskLevel)} risk`}</span>
      </div>

      {open ? (
        <div className="warmup-details">
          <div className="warmup-fields">
            <NumberField label="Starting volume" min={1} value={profile.startVolume} onChange={(value) => onChange({ startVolume: value })} />
            <NumberField label="Daily increase" min={1} value={profile.dailyIncrease} onChange={(value) => onChange({ dailyIncrease: value })} />
            <NumberField label="Maximum target" min={1} value={profile.maximumDailyTarget} onChange={(value) => onChange({ maximumDailyTarget: value })} />
            <NumberField label="Completed today" min={0} value={profile.completedToday} onChange={(value) => onChange({ completedToday: value })} />
          </div>
          <section className="warmup-decision">
            <h4>
              <Target size={15} aria-hidden="true" /> Decision
            </h4>
            <p>
              <strong>Next milestone:</strong> {plan.nextMilestone}
            </p>
            <p>
              <strong>Volume increase:</strong> {plan.canIncreaseVolume ? 'Allowed when today remains stable' : 'Blocked until health/risk improves'}
            </p>
            <p>
              <strong>Account age:</strong> {`${plan.accountAgeDays} days · Warm-up day ${plan.warmupDay}`}
            </p>
          </section>
          <section className="warmup-risks">
            <h4>
              <ShieldCheck size={15} aria-hidden="true" /> Risk checks
            </h4>
            {plan.risks.length === 0 ? (
              <p>No material risks detected.</p>
            ) : (
              <ul>
                {plan.risks.map((risk) => (
                  <li key={risk.code} className={`warmup-risk-item warmup-risk-item-${risk.level}`}>
                    <strong>{`${risk.title}:`}</strong> {risk.message}
                  </li>
                ))}
              </ul>
            )}
          </section>
          <section className="warmup-schedule" aria-label="Seven-day projected schedule">
            <h4>
              <Flame size={15} aria-hidden="true" /> Seven-day projected schedule
            </h4>
            <ol className="warmup-schedule-grid">
              {plan.schedule.map((day) => (
                <li key={day.day} className="warmup-schedule-cell" title={day.note}>
                  <span>{`Day ${day.day}`}</span>
                  <strong>{day.plannedVolume}</strong>
                  <small>{scheduleDateLabel(day.date)}</small>
                </li>
              ))}
            </ol>
          </section>
        </div>
      ) : null}
    </article>
  );
}

function Figure({ label, value }: { label: string; value: string }) {
  return (
    <div>
      <dt>{label}</dt>
      <dd>{value}</dd>
    </div>
  );
}

function NumberField({ label, min, value, onChange }: { label: string; min: number; value: number; onChange: (value: number) => void }) {
  return (
    <label className="form-field">
      <span>{label}</span>
      <input type="number" min={min} step={1} value={value} onChange={(event) => onChange(fieldNumber(event.target.value))} />
    </label>
  );
}
