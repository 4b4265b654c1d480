import { useMemo } from 'react';
import { Bot, Check, ChevronRight, Contact, HeartPulse, Mail, Plus, ServerCog, Sparkles, type LucideIcon } from 'lucide-react';
import { useSenderAccountsStore } from '../senders/senderAccountsStore';
import { useCampaignStore } from '../campaignDomain/campaignStore';
import { useAudienceCounts } from './audienceCounts';
import {
  activeCampaignsNote,
  contactsNote,
  dashboardFigures,
  formatCount,
  sendersNote,
  setupStepCount,
} from './dashboardFigures';
import type { PageId } from './navigation';
import './dashboard.css';

function MetricCard({ icon: Icon, title, value, note }: { icon: LucideIcon; title: string; value: string; note: string }) {
  return (
    <article className="metric-card">
      <span className="metric-icon" aria-hidden="true">
        <Icon size={20} />
      </span>
      <div className="metric-body">
        <h3>{title}</h3>
        <strong className="metric-value">{value}</strong>
        <small>{note}</small>
      </div>
    </article>
  );
}

// The start page: the workspace at a glance, the setup checklist and the latest campaign.
export interface HomePageProps {
  onNavigate: (page: PageId) => void;
}

export function HomeDashboard({ onNavigate }: HomePageProps) {
  const campaigns = useCampaignStore((state) => state.campaigns);
  const senders = useSenderAccountsStore((state) => state.accounts);
  const audience = useAudienceCounts();
  const figures = useMemo(
    () => dashboardFigures({ campaigns, senders, contactCount: audience.contacts, listCount: audience.lists }),
    [campaigns, senders, audience.contacts, audience.lists],
  );
  const latest = figures.latestCampaign;

  return (
    <div className="home-dashboard">
      <section className="hero-card">
        <div className="hero-content">
          <span className="eyebrow">
            <Sparkles size={15} aria-hidden="true" />
            Velmora Workspace
          </span>
          <h2>Email. Calls. Conversions.</h2>
          <p>Build campaigns, manage contacts, monitor sender health and use intelligent agents from one desktop application.</p>
          <div className="hero-actions">
            <button type="button" className="primary-button hero-primary" onClick={() => onNavigate('campaigns')}>
              <Plus size={17} aria-hidden="true" />
              Create campaign
            </button>
            <button type="button" className="secondary-button hero-secondary" onClick={() => onNavigate('ai-studio')}>
              Explore AI Studio
              <ChevronRight size={17} aria-hidden="true" />
            </button>
          </div>
        </div>
        <div className="hero-score">
          <div
            className="score-ring"
            role="img"
            aria-label={`Workspace score ${figures.score}%`}
            style={{ background: `conic-gradient(var(--gold-500) 0% ${figures.score}%, rgba(255, 255, 255, 0.12) ${figures.score}% 100%)` }}
          >
            <span className="score-ring-value">{`${figures.score}%`}</span>
          </div>
          <strong>Workspace score</strong>
          <small>{`${figures.completeSteps} of ${setupStepCount} setup steps complete`}</small>
        </div>
      </section>

      <section className="metric-grid" aria-label="Workspace figures">
        <MetricCard icon={Mail} title="Active campaigns" value={String(figures.activeCampaigns)} note={activeCampaignsNote(figures.activeCampaigns)} />
        <MetricCard icon={Contact} title="Total contacts" value={formatCount(figures.contacts)} note={contactsNote(figures.lists)} />
        <MetricCard
          icon={ServerCog}
          title="Connected senders"
          value={String(figures.connectedSenders)}
          note={sendersNote(figures.connectedSenders, figures.dailyCapacity)}
        />
        <MetricCard icon={HeartPulse} title="Sender health" value="Not tested" note="Run your first diagnostic" />
      </section>

      <div className="dashboard-grid">
        <section className="panel setup-panel" aria-label="Getting started">
          <div className="panel-header">
            <div>
              <span className="panel-kicker">Getting started</span>
              <h3>Prepare your workspace</h3>
            </div>
            <span className="status-badge">{`${figures.completeSteps} of ${setupStepCount} complete`}</span>
          </div>
          <ol className="setup-list">
            {figures.steps.map((step) => (
              <li key={step.number}>
                <button
                  type="button"
                  className={step.complete ? 'setup-item setup-item-complete' : 'setup-item'}
                  onClick={() => onNavigate(step.page)}
                >
                  <span className="setup-item-marker" aria-hidden={step.complete ? undefined : true}>
                    {step.complete ? <Check size={15} aria-label="Complete" /> : step.number}
                  </span>
                  <span className="setup-item-label">{step.label}</span>
                  <ChevronRight size={16} aria-hidden="true" />
                </button>
              </li>
            ))}
          </ol>
        </section>

        <section className="panel activity-panel" aria-label="Campaign activity">
          <div className="panel-header">
            <div>
              <span className="panel-kicker">Campaign activity</span>
              <h3>Your latest campaign</h3>
            </div>
            <span className="activity-icon" aria-hidden="true">
              <Bot size={20} />
            </span>
          </div>
          {latest ? (
            <div className="latest-campaign">
              <span className="latest-campaign-status">{latest.status}</span>
              <h4>{latest.name}</h4>
              <p>{latest.subject}</p>
              <dl>
                <div>
                  <dt>Sender: </dt>
                  <dd>{latest.senderName}</dd>
                </div>
                <div>
                  <dt>Recipients: </dt>
                  <dd>{formatCount(latest.recipientCount)}</dd>
                </div>
              </dl>
              <button type="button" className="text-button" onClick={() => onNavigate('campaigns')}>
                View campaigns
              </button>
            </div>
          ) : (
            <div className="empty-state">
              <Sparkles size={28} aria-hidden="true" />
              <strong>No campaigns created yet</strong>
              <p>Create your first campaign and Velmora will show live campaign activity here.</p>
              <button type="button" className="text-button" onClick={() => onNavigate('campaigns')}>
                Create campaign
              </button>
            </div>
          )}
        </section>
      </div>
    </div>
  );
}
