// A page that mounts the Campaigns page's hosted views (campaign cards, details, delivery report,
// runner monitor and settings) with seeded data, for the browser tests. Every callback is
// recorded in window.__campaignViewCalls; the retries and settings saves act as the page would.
import { StrictMode, useState } from 'react';
import { createRoot } from 'react-dom/client';
import '../../kit/styles.css';
import { AppButton, ToastProvider } from '../../kit';
import { createRecord, DEFAULT_RUNNER_SETTINGS, normalizeRunnerSettings, summarizeDeliveries } from '../../campaignDomain';
import type { Campaign, DeliveryAttempt, DeliveryRecord, DeliveryReport, RunnerJob, RunnerSettings } from '../../campaignDomain';
import { CampaignCard, CampaignDetailsDialog } from '../../campaigns/cards';
import { DeliveryReportDialog } from '../../campaigns/report';
import { RunnerMonitorDialog, RunnerSettingsDialog } from '../../campaigns/runner';

interface RecordedViewCall {
  name: string;
  args: unknown[];
}

declare global {
  interface Window {
    __campaignViewCalls?: RecordedViewCall[];
  }
}

const calls: RecordedViewCall[] = [];
window.__campaignViewCalls = calls;
const recordCall = (name: string, ...args: unknown[]) => {
  calls.push({ name, args: JSON.parse(JSON.stringify(args)) as unknown[] });
};

const NOW = Date.now();
const iso = (offsetSeconds: number) => new Date(NOW + offsetSeconds * 1000).toISOString();

function campaign(id: string, name: string, fields: Partial<Campaign> = {}): Campaign {
  return {
    id,
    name,
    templateId: 'template-1',
    templateName: 'Welcome',
    subject: `${name} subject`,
    previewText: '',
    plainTextContent: 'Hi',
    htmlContent: '',
    templateFormat: 'plain-text',
    mergeTags: ['firstName'],
    attachments: [],
    senderAccountId: 'account-a',
    senderName: 'Sales Team',
    senderEmail: 'sales@velmora.test',
    sendingMode: 'single',
    senderPoolAccountIds: ['account-a'],
    senderRotationStrategy: 'round-robin',
    senderFailoverEnabled: true,
    contactListId: 'list-1',
    contactList: 'Leads',
    recipientCount: 4,
    recipientSnapshot: [],
    audienceSnapshotCreatedAt: iso(-7200),
    scheduledAt: null,
    scheduledTimezone: 'Asia/Kolkata',
    status: 'draft',
    createdAt: iso(-7200),
    updatedAt: iso(-3600),
    ...fields,
  };
}

const campaigns: Campaign[] = [
  campaign('c-draft', 'Draft Outreach'),
  campaign('c-sched', 'Future Launch', { status: 'scheduled', scheduledAt: iso(86_400) }),
  campaign('c-due', 'Due Launch', { status: 'scheduled', scheduledAt: iso(-60) }),
  campaign('c-active', 'Spring Sale', { status: 'active', sendingMode: 'pool', senderPoolAccountIds: ['account-a', 'account-b'] }),
  campaign('c-paused', 'Paused Promo', { status: 'paused' }),
  campaign('c-done', 'Finished Newsletter', { status: 'completed' }),
];

function attempt(sequence: number, fields: Partial<DeliveryAttempt>): DeliveryAttempt {
  return {
    id: `attempt-${sequence}-${Math.random().toString(36).slice(2, 8)}`,
    sequence,
    status: 'accepted',
    senderAccountId: 'account-a',
    senderName: 'Sales Team',
    senderEmail: 'sales@velmora.test',
    providerId: 'gmail',
    providerLabel: 'Gmail SMTP',
    providerTransport: 'smtp',
    providerAuthentication: 'password',
    startedAt: iso(-600),
    completedAt: iso(-599),
    durationMs: 950,
    errorType: null,
    errorMessage: null,
    ...fields,
  };
}

function deliveryRecord(campaignId: string, email: string, first: string, fields: Partial<Record<keyof DeliveryRecord, unknown>>): DeliveryRecord {
  const base = createRecord({ campaignId, contact: { id: `contact-${email}`, email, firstName: first, lastName: 'Tester' } }, new Date(NOW - 900_000), `delivery-${email}`);
  return { ...base, providerLabel: 'Gmail SMTP', providerTransport: 'smtp', senderAccountId: 'account-a', senderName: 'Sales Team', senderEmail: 'sales@velmora.test', ...fields } as DeliveryRecord;
}

const failure = (type: string, message: string) => ({ type, message, occurredAt: iso(-500) });

const activeRecords: DeliveryRecord[] = [
  deliveryRecord('c-active', 'ann@example.com', 'Ann', {
    status: 'sent',
    attempts: 1,
    startedAt: iso(-600),
    sentAt: iso(-599),
    renderedSubject: 'Hello Ann',
    attemptHistory: [attempt(1, {})],
  }),
  deliveryRecord('c-active', 'bob@example.com', 'Bob', {
    status: 'failed',
    attempts: 1,
    startedAt: iso(-560),
    failedAt: iso(-559),
    renderedSubject: 'Hello Bob',
    lastError: failure('network', 'Connection timed out'),
    attemptHistory: [attempt(1, { status: 'failed', durationMs: 1240, errorType: 'network', errorMessage: 'Connection timed out' })],
  }),
  deliveryRecord('c-active', 'cy@example.com', 'Cy', {
    status: 'failed',
    attempts: 1,
    failedAt: iso(-540),
    senderAccountId: 'account-b',
    senderName: 'Backup Sender',
    senderEmail: 'backup@velmora.test',
    lastError: failure('authentication', '535 Authentication failed'),
  }),
  deliveryRecord('c-active', 'di@example.com', 'Di', {
    status: 'replied',
    attempts: 1,
    startedAt: iso(-520),
    sentAt: iso(-519),
    repliedAt: iso(-100),
    replyType: 'human',
    replySubject: 'Re: Pricing question',
    replyPreview: 'Could you send the price list?',
    senderAccountId: 'account-b',
    senderName: 'Backup Sender',
    senderEmail: 'backup@velmora.test',
  }),
  deliveryRecord('c-active', 'eve@example.com', 'Eve', { status: 'queued' }),
];

function reportOf(campaignId: string, records: DeliveryRecord[]): DeliveryReport {
  return { campaignId, records, summary: summarizeDeliveries(records), savedAt: iso(-30) };
}

// "?large=N" gives the finished campaign a report of N accepted records, the first with a long
// sender name and a long subject.
const largeCount = Number(new URLSearchParams(window.location.search).get('large') ?? 0);
const LONG_SENDER = 'Alexandria Montgomery-Worthington of the Northern Regional Partnerships Office';
const largeRecords = Array.from({ length: largeCount }, (_, index) =>
  deliveryRecord('c-done', `person-${index}@example.com`, `Person${index}`, {
    status: 'sent',
    attempts: 1,
    sentAt: iso(-600 + index / 100),
    ...(index === 0 ? { senderName: LONG_SENDER, renderedSubject: 'Quarterly partnership update with the complete regional results and next steps' } : {}),
  }),
);

const initialReports: Record<string, DeliveryReport> = {
  'c-active': reportOf('c-active', activeRecords),
  ...(largeCount > 0 ? { 'c-done': reportOf('c-done', largeRecords) } : {}),
  'c-paused': reportOf('c-paused', [deliveryRecord('c-paused', 'fay@example.com', 'Fay', { status: 'sent', attempts: 1, sentAt: iso(-3000) })]),
  'c-gone': reportOf('c-gone', [deliveryRecord('c-gone', 'gus@example.com', 'Gus', { status: 'sent', attempts: 1, sentAt: iso(-4000), updatedAt: iso(-20) })]),
};

function job(campaignId: string, status: RunnerJob['status'], fields: Partial<RunnerJob> = {}): RunnerJob {
  return {
    campaignId,
    status,
    startedAt: iso(-60),
    updatedAt: iso(-10),
    heartbeatAt: iso(-10),
    pausedAt: null,
    resumedAt: null,
    completedAt: null,
    failedAt: null,
    interruptedAt: null,
    pauseReason: null,
    message: null,
    totalRecipients: 5,
    processedRecipients: 0,
    sentRecipients: 0,
    failedRecipients: 0,
    skippedRecipients: 0,
    remainingRecipients: 5,
    progress: 0,
    runCount: 1,
    ...fields,
  };
}

const jobs: Record<string, RunnerJob> = {
  'c-active': job('c-active', 'running', { processedRecipients: 4, remainingRecipients: 1, failedRecipients: 2, progress: 80, updatedAt: iso(-5) }),
  'c-paused': job('c-paused', 'paused', { processedRecipients: 1, remainingRecipients: 3, progress: 25, pauseReason: 'user', updatedAt: iso(-50) }),
  'c-gone': job('c-gone', 'interrupted', { processedRecipients: 1, remainingRecipients: 2, updatedAt: iso(-40) }),
  'c-done': job('c-done', 'completed', { processedRecipients: 5, remainingRecipients: 0, progress: 100, updatedAt: iso(-500), message: 'Campaign completed successfully.' }),
};

type Open = null | { kind: 'report' | 'details'; campaignId: string } | { kind: 'monitor' } | { kind: 'settings' };

function Harness() {
  const [reports, setReports] = useState(initialReports);
  const [selected, setSelected] = useState<string[]>([]);
  const [open, setOpen] = useState<Open>(null);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [settings, setSettings] = useState<RunnerSettings>(DEFAULT_RUNNER_SETTINGS);
  const [retrying, setRetrying] = useState<string[]>([]);
  const [retryingAll, setRetryingAll] = useState(false);
  const [retryMessage, setRetryMessage] = useState('');

  const byId = (id: string) => campaigns.find((entry) => entry.id === id) ?? null;
  const openCampaign = open && (open.kind === 'report' || open.kind === 'details') ? byId(open.campaignId) : null;
  const reportOfCampaign = (id: string | undefined) => (id && Object.hasOwn(reports, id) ? reports[id] : null);

  // Retries that the page would run through the orchestrator; they settle when the test presses
  // "Finish retries", so the busy states can be seen.
  const [pendingRetries, setPendingRetries] = useState<DeliveryRecord[]>([]);
  const retryRecord = (record: DeliveryRecord) => {
    recordCall('onRetryRecord', record.id);
    setRetrying((now) => [...now, record.id]);
    setPendingRetries((now) => [...now, record]);
  };
  const finishRetries = () => {
    for (const record of pendingRetries) {
      setReports((now) => {
        const report = now[record.campaignId];
        const records = report.records.map((entry) =>
          entry.id === record.id ? ({ ...entry, status: 'sent', attempts: entry.attempts + 1, sentAt: new Date().toISOString(), lastError: null } as DeliveryRecord) : entry,
        );
        return { ...now, [record.campaignId]: reportOf(record.campaignId, records) };
      });
      setRetryMessage(`Retry accepted by the sender provider for ${record.recipientEmail}.`);
    }
    if (retryingAll) setRetryMessage('Retry processing finished. Accepted: 0. Failed: 1.');
    setPendingRetries([]);
    setRetrying([]);
    setRetryingAll(false);
  };

  return (
    <main style={{ padding: 24, display: 'grid', gap: 16, height: '100%', overflow: 'auto', alignContent: 'start' }}>
      <div style={{ display: 'flex', gap: 10 }}>
        <AppButton onClick={() => setOpen({ kind: 'monitor' })}>Open runner monitor</AppButton>
        <AppButton variant="secondary" onClick={() => setSettingsOpen(true)}>
          Open runner settings
        </AppButton>
        <AppButton variant="secondary" onClick={() => setOpen({ kind: 'report', campaignId: 'c-draft' })}>
          Open empty report
        </AppButton>
      </div>
      <output data-testid="settings-state">{JSON.stringify(settings)}</output>
      <section className="campaign-list" style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(360px, 1fr))', gap: 14 }}>
        {campaigns.map((entry) => {
          const report = reportOfCampaign(entry.id);
          return (
            <CampaignCard
              key={entry.id}
              campaign={entry}
              isSelected={selected.includes(entry.id)}
              onSelectionChange={(id) => {
                recordCall('onSelectionChange', id);
                setSelected((now) => (now.includes(id) ? now.filter((value) => value !== id) : [...now, id]));
              }}
              configurationIssue={entry.id === 'c-paused' ? 'The linked Sender Account was deleted. Select another sender before activating this campaign.' : null}
              hasDeliveryReport={report !== null}
              deliverySummary={report?.summary ?? null}
              isRunning={entry.id === 'c-active'}
              sendDelaySeconds={settings.delaySeconds}
              onEdit={(value) => recordCall('onEdit', value.id)}
              onDelete={(value) => recordCall('onDelete', value.id)}
              onDuplicate={(value) => recordCall('onDuplicate', value.id)}
              onViewReport={(value) => {
                recordCall('onViewReport', value.id);
                setOpen({ kind: 'report', campaignId: value.id });
              }}
              onViewDetails={(value) => {
                recordCall('onViewDetails', value.id);
                setOpen({ kind: 'details', campaignId: value.id });
              }}
              onStatusChange={(value, status) => recordCall('onStatusChange', value.id, status)}
            />
          );
        })}
      </section>

      {pendingRetries.length > 0 || retryingAll ? (
        <button type="button" style={{ position: 'fixed', left: 8, bottom: 8, zIndex: 20000 }} onClick={finishRetries}>
          Finish retries
        </button>
      ) : null}
      <CampaignDetailsDialog
        campaign={open?.kind === 'details' ? openCampaign : null}
        report={reportOfCampaign(openCampaign?.id)}
        isRunning={openCampaign?.id === 'c-active'}
        onClose={() => setOpen(null)}
        onEdit={(value) => recordCall('details.onEdit', value.id)}
        onViewReport={(value) => {
          recordCall('details.onViewReport', value.id);
          setOpen({ kind: 'report', campaignId: value.id });
        }}
      />
      <DeliveryReportDialog
        campaign={open?.kind === 'report' ? openCampaign : null}
        report={reportOfCampaign(openCampaign?.id)}
        retryingRecordIds={retrying}
        retryingAll={retryingAll}
        retryMessage={retryMessage}
        onClose={() => setOpen(null)}
        onRetryRecord={retryRecord}
        onRetryAllFailed={() => {
          recordCall('onRetryAllFailed');
          setRetryingAll(true);
        }}
      />
      <RunnerMonitorDialog
        open={open?.kind === 'monitor'}
        campaigns={campaigns}
        jobs={jobs}
        reports={reports}
        settings={settings}
        onClose={() => setOpen(null)}
        onOpenSettings={() => {
          recordCall('onOpenSettings');
          setSettingsOpen(true);
        }}
        onPauseCampaign={(value) => recordCall('onPauseCampaign', value.id)}
        onResumeCampaign={(value) => recordCall('onResumeCampaign', value.id)}
        onOpenReport={(value) => {
          recordCall('onOpenReport', value.id);
          setOpen({ kind: 'report', campaignId: value.id });
        }}
      />
      <RunnerSettingsDialog
        open={settingsOpen}
        settings={settings}
        onClose={() => setSettingsOpen(false)}
        onSave={(value) => {
          recordCall('onSave', value);
          setSettings(normalizeRunnerSettings(value));
        }}
        onReset={() => {
          recordCall('onReset');
          setSettings(DEFAULT_RUNNER_SETTINGS);
        }}
      />
    </main>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ToastProvider>
      <Harness />
    </ToastProvider>
  </StrictMode>,
);
