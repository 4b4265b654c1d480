import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useStore } from 'zustand';
import { CalendarClock, Copy, FileEdit, Layers, Plus, Send, SlidersHorizontal, Trash2 } from 'lucide-react';
import { useSenderAccountsStore } from '../../senders';
import { AppButton, EmptyState, SearchField, useToast } from '../../kit';
import { useTemplateStore } from '../../templateDomain';
import { useCampaignRunnerStore } from '../../campaignDomain/campaignRunnerStore';
import { useCampaignStore } from '../../campaignDomain/campaignStore';
import { reportsForViews, useDeliveryReportsStore } from '../../delivery/deliveryReportsStore';
import type { Campaign, CampaignInput } from '../../campaignDomain/types';
import { campaignsController } from './applicationController';
import { useOpenedReport } from './reportOpening';
import { BulkDeleteCampaignsDialog, CannotStartDialog, ConfirmStartDialog, DeleteCampaignDialog, ReportGapDialog, SenderPreflightDialog } from './CampaignsDialogs';
import {
  allVisibleSelected,
  campaignFigures,
  emptyStateText,
  filterCounts,
  isTypingTarget,
  presentSelection,
  STATUS_FILTERS,
  TOASTS,
  toggleOne,
  toggleVisible,
  visibleCampaigns,
  type StatusFilter,
} from './campaignsView';
import { CampaignCard, CampaignDetailsDialog, CampaignForm, DeliveryReportDialog, RunnerMonitorDialog, RunnerSettingsDialog } from './hostedParts';
import './campaignsPage.css';

type Dialog =
  | { kind: 'none' }
  | { kind: 'form'; campaign: Campaign | null }
  | { kind: 'details'; campaignId: string }
  | { kind: 'report'; campaignId: string }
  | { kind: 'delete'; campaign: Campaign }
  | { kind: 'bulk-delete' }
  | { kind: 'runner-monitor' }
  | { kind: 'runner-settings' };

const controller = campaignsController;

export function CampaignsPage() {
  const { showToast } = useToast();
  const campaigns = useCampaignStore((state) => state.campaigns);
  const templates = useTemplateStore((state) => state.templates);
  const accounts = useSenderAccountsStore((state) => state.accounts);
  // The reports as the views show them: loaded whole, or light copies held by the open view.
  const reports = useDeliveryReportsStore(reportsForViews);
  const summaries = useDeliveryReportsStore((state) => state.summaries);
  const settings = useCampaignRunnerStore((state) => state.settings);
  const jobs = useCampaignRunnerStore((state) => state.jobs);
  const runningIds = useStore(controller.state, (state) => state.runningIds);
  const notice = useStore(controller.state, (state) => state.notice);
  const retryingRecordIds = useStore(controller.state, (state) => state.retryingRecordIds);
  const retryingAll = useStore(controller.state, (state) => state.retryingAll);
  const retryMessage = useStore(controller.state, (state) => state.retryMessage);

  const [search, setSearch] = useState('');
  const [filter, setFilter] = useState<StatusFilter>('all');
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => new Set());
  const [dialog, setDialog] = useState<Dialog>({ kind: 'none' });
  const searchField = useRef<HTMLInputElement>(null);

  const running = useMemo(() => new Set(runningIds), [runningIds]);
  const validations = useMemo(
    () => new Map(campaigns.map((campaign) => [campaign.id, controller.check(campaign, accounts)])),
    // The check also reads the templates, the reports and the running campaigns.
    [campaigns, templates, accounts, summaries, running],
  );
  const counts = useMemo(() => filterCounts(campaigns), [campaigns]);
  const figures = useMemo(() => campaignFigures(campaigns, (campaign) => validations.get(campaign.id)?.valid === true), [campaigns, validations]);
  const visible = useMemo(() => visibleCampaigns(campaigns, filter, search), [campaigns, filter, search]);
  const selection = useMemo(() => presentSelection(selected, campaigns), [selected, campaigns]);
  const campaignById = (id: string) => campaigns.find((campaign) => campaign.id === id) ?? null;
  const headOf = (id: string) => (Object.hasOwn(summaries, id) ? summaries[id] : null);

  // The cards show the summaries kept with the reports; the records are read when a view needs
  // them: the report or the details of one campaign, or the runner monitor's feed of all. The view
  // holds them (without their messages) while it is open; closing it lets them go.
  const opened = useOpenedReport(useDeliveryReportsStore, dialog.kind === 'details' || dialog.kind === 'report' ? dialog : null);
  useEffect(() => (dialog.kind === 'runner-monitor' ? useDeliveryReportsStore.getState().holdAllViews() : undefined), [dialog]);

  const closeDialog = () => setDialog({ kind: 'none' });
  const openNewCampaign = () => setDialog({ kind: 'form', campaign: null });
  const anyDialogOpen = dialog.kind !== 'none' || notice !== null;

  const latest = useRef({ anyDialogOpen, search });
  latest.current = { anyDialogOpen, search };
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const key = event.key.toLowerCase();
      if ((event.metaKey || event.ctrlKey) && key === 'k') {
        event.preventDefault();
        searchField.current?.focus();
        searchField.current?.select();
      } else if ((event.metaKey || event.ctrlKey) && key === 'n') {
        if (latest.current.anyDialogOpen) return;
        event.preventDefault();
        setDialog({ kind: 'form', campaign: null });
      } else if (event.key === 'Escape' && !event.defaultPrevented && latest.current.search !== '' && !isTypingTarget(event.target)) {
        setSearch('');
      }
    };
    document.addEventListener('keydown', onKeyDown);
    return () => document.removeEventListener('keydown', onKeyDown);
  }, []);

  const submitForm = (editing: Campaign | null) => (input: CampaignInput) => {
    closeDialog();
    if (editing) {
      void controller.edit(editing.id, input).then(() => showToast({ tone: 'success', ...TOASTS.updated(input.name) }));
    } else {
      controller.create(input);
      showToast({ tone: 'success', ...TOASTS.created(input.name) });
    }
  };

  const deleteOne = (campaign: Campaign) => {
    closeDialog();
    void controller.remove(campaign.id).then(() => showToast({ tone: 'success', ...TOASTS.deleted() }));
  };

  const duplicateOne = (campaign: Campaign) => {
    if (controller.duplicate(campaign.id)) showToast({ tone: 'success', ...TOASTS.duplicated(campaign.name) });
  };

  const duplicateSelected = () => {
    const ids = campaigns.filter((campaign) => selection.has(campaign.id)).map((campaign) => campaign.id);
    const copies = ids.filter((id) => controller.duplicate(id) !== null).length;
    if (copies > 0) showToast({ tone: 'success', ...TOASTS.bulkDuplicated(copies) });
  };

  const deleteSelected = () => {
    const ids = [...selection];
    closeDialog();
    setSelected(new Set());
    void Promise.all(ids.map((id) => controller.remove(id))).then(() => showToast({ tone: 'success', ...TOASTS.bulkDeleted(ids.length) }));
  };

  const changeStatus = (campaign: Campaign, status: 'active' | 'paused' | 'completed') => {
    if (status === 'active') {
      void controller.requestStart(campaign.id);
    } else if (status === 'paused') {
      controller.pause(campaign.id);
      showToast({ tone: 'warning', ...TOASTS.paused(campaign.name) });
    } else {
      controller.markCompleted(campaign.id);
      showToast({ tone: 'success', ...TOASTS.completed(campaign.name) });
    }
  };

  const openReport = (campaignId: string) => {
    controller.clearRetryMessage();
    setDialog({ kind: 'report', campaignId });
  };

  const empty = emptyStateText(campaigns.length, search);
  const allSelected = allVisibleSelected(visible, selection);
  const detailsCampaign = dialog.kind === 'details' ? campaignById(dialog.campaignId) : null;
  const reportCampaign = dialog.kind === 'report' ? campaignById(dialog.campaignId) : null;

  return (
    <div className="campaigns-page">
      <header className="campaigns-header">
        <div>
          <span className="eyebrow">Campaign Manager</span>
          <h2>Campaigns</h2>
          <p>Create, organize and manage outreach campaigns from one workspace.</p>
        </div>
        <div className="campaigns-header-actions">
          <AppButton variant="secondary" leftIcon={<SlidersHorizontal size={16} aria-hidden="true" />} onClick={() => setDialog({ kind: 'runner-monitor' })}>
            Runner controls
          </AppButton>
          <AppButton leftIcon={<Plus size={16} aria-hidden="true" />} title="Create campaign (⌘/Ctrl + N)" onClick={openNewCampaign}>
            Create campaign
          </AppButton>
        </div>
      </header>

      <section className="campaign-summary-grid" aria-label="Campaign figures">
        <SummaryCard icon={<Layers size={18} aria-hidden="true" />} label="Total campaigns" value={figures.total} note="Across all statuses" />
        <SummaryCard icon={<Send size={18} aria-hidden="true" />} label="Active" value={figures.active} note="Valid campaigns currently running" />
        <SummaryCard icon={<FileEdit size={18} aria-hidden="true" />} label="Drafts" value={figures.drafts} note="Waiting for completion" />
        <SummaryCard icon={<CalendarClock size={18} aria-hidden="true" />} label="Scheduled" value={figures.scheduled} note="Queued for delivery" />
      </section>

      <section className="campaign-toolbar">
        <div className="campaign-status-filters" role="group" aria-label="Campaign status">
          {STATUS_FILTERS.map((entry) => (
            <button
              key={entry.id}
              type="button"
              className={`campaign-status-filter${filter === entry.id ? ' is-active' : ''}`}
              aria-pressed={filter === entry.id}
              onClick={() => setFilter(entry.id)}
            >
              {entry.label}
              <span className="campaign-status-filter-count">{counts[entry.id]}</span>
            </button>
          ))}
        </div>
        <SearchField
          ref={searchField}
          value={search}
          placeholder="Search campaigns, recipients, senders or subjects"
          aria-label="Search campaigns, recipients, senders or subjects"
          title="Focus search (⌘/Ctrl + K)"
          onChange={(event) => setSearch(event.target.value)}
          onClear={() => setSearch('')}
        />
      </section>

      {visible.length > 0 ? (
        <>
          <div className="campaign-selection-bar" role="region" aria-label="Campaign selection">
            <button type="button" className="text-button" onClick={() => setSelected(toggleVisible(visible, selection))}>
              {allSelected ? 'Clear visible' : 'Select all visible'}
            </button>
            <span className="campaign-selection-count">{`${visible.length} visible`}</span>
            {selection.size > 0 ? (
              <>
                <strong className="campaign-selection-count">{`${selection.size} selected`}</strong>
                <AppButton variant="secondary" size="small" leftIcon={<Copy size={15} aria-hidden="true" />} onClick={duplicateSelected}>
                  Duplicate selected
                </AppButton>
                <AppButton variant="secondary" size="small" onClick={() => setSelected(new Set())}>
                  Clear selection
                </AppButton>
                <AppButton variant="danger" size="small" leftIcon={<Trash2 size={15} aria-hidden="true" />} onClick={() => setDialog({ kind: 'bulk-delete' })}>
                  Delete selected
                </AppButton>
              </>
            ) : null}
          </div>
          <section className="campaign-list" aria-label="Campaigns">
            {visible.map((campaign) => {
              const head = headOf(campaign.id);
              const validation = validations.get(campaign.id);
              return (
                <CampaignCard
                  key={campaign.id}
                  campaign={campaign}
                  isSelected={selection.has(campaign.id)}
                  deliverySummary={head?.summary ?? null}
                  unconfirmed={head?.unconfirmed ?? null}
                  isRunning={running.has(campaign.id)}
                  sendDelaySeconds={settings.delaySeconds}
                  concurrentSends={settings.concurrentSends}
                  runnerJob={jobs[campaign.id] ?? null}
                  configurationIssue={validation && !validation.valid ? validation.message : null}
                  hasDeliveryReport={head !== null}
                  onSelectionChange={(id) => setSelected(toggleOne(selection, id, !selection.has(id)))}
                  onEdit={(chosen) => setDialog({ kind: 'form', campaign: chosen })}
                  onDelete={(chosen) => setDialog({ kind: 'delete', campaign: chosen })}
                  onDuplicate={duplicateOne}
                  onViewReport={(chosen) => openReport(chosen.id)}
                  onViewDetails={(chosen) => setDialog({ kind: 'details', campaignId: chosen.id })}
                  onStatusChange={changeStatus}
                />
              );
            })}
          </section>
        </>
      ) : (
        <EmptyState
          className="campaigns-empty-state"
          title={empty.title}
          description={empty.description}
          action={
            empty.action === 'create' ? (
              <AppButton leftIcon={<Plus size={16} aria-hidden="true" />} onClick={openNewCampaign}>
                Create campaign
              </AppButton>
            ) : empty.action === 'clear-search' ? (
              <AppButton variant="secondary" onClick={() => setSearch('')}>
                Clear search
              </AppButton>
            ) : undefined
          }
        />
      )}

      <CampaignForm
        open={dialog.kind === 'form'}
        campaign={dialog.kind === 'form' ? dialog.campaign : null}
        onClose={closeDialog}
        onSubmit={submitForm(dialog.kind === 'form' ? dialog.campaign : null)}
      />

      {dialog.kind === 'details' && detailsCampaign ? (
        <CampaignDetailsDialog
          campaign={detailsCampaign}
          report={opened.report}
          reading={opened.reading}
          preview={opened.preview}
          isRunning={running.has(detailsCampaign.id)}
          onClose={closeDialog}
          onEdit={(chosen) => setDialog({ kind: 'form', campaign: chosen })}
          onViewReport={(chosen) => openReport(chosen.id)}
        />
      ) : null}

      {dialog.kind === 'report' && reportCampaign ? (
        <DeliveryReportDialog
          campaign={reportCampaign}
          report={opened.report}
          reading={opened.reading}
          preview={opened.preview}
          retryingRecordIds={retryingRecordIds}
          retryingAll={retryingAll}
          retryMessage={retryMessage ?? ''}
          onClose={closeDialog}
          onRetryRecord={(record) => void controller.retryRecord(reportCampaign.id, record)}
          onRetryAllFailed={() => void controller.retryAllFailed(reportCampaign.id)}
        />
      ) : null}

      <RunnerMonitorDialog
        open={dialog.kind === 'runner-monitor'}
        campaigns={campaigns}
        jobs={jobs}
        reports={reports}
        settings={settings}
        onClose={closeDialog}
        onOpenSettings={() => setDialog({ kind: 'runner-settings' })}
        onPauseCampaign={(campaign) => changeStatus(campaign, 'paused')}
        onResumeCampaign={(campaign) => void controller.requestStart(campaign.id)}
        onOpenReport={(campaign) => openReport(campaign.id)}
      />
      <RunnerSettingsDialog
        open={dialog.kind === 'runner-settings'}
        settings={settings}
        onClose={closeDialog}
        onSave={(next) => useCampaignRunnerStore.getState().updateSettings(next)}
        onReset={() => useCampaignRunnerStore.getState().resetSettings()}
      />

      {dialog.kind === 'delete' ? <DeleteCampaignDialog name={dialog.campaign.name} onCancel={closeDialog} onConfirm={() => deleteOne(dialog.campaign)} /> : null}
      {dialog.kind === 'bulk-delete' ? <BulkDeleteCampaignsDialog count={selection.size} onCancel={closeDialog} onConfirm={deleteSelected} /> : null}

      {notice?.kind === 'cannot-start' ? (
        <CannotStartDialog
          name={notice.campaignName}
          message={notice.message}
          paused={notice.paused === true}
          onClose={() => controller.dismissNotice()}
          onEdit={() => {
            const campaign = campaignById(notice.campaignId);
            controller.dismissNotice();
            if (campaign) setDialog({ kind: 'form', campaign });
          }}
        />
      ) : null}
      {notice?.kind === 'preflight' ? (
        <SenderPreflightDialog
          healthy={notice.healthyAccounts}
          unhealthy={notice.unhealthyAccounts}
          onCancel={() => controller.dismissNotice()}
          onContinue={() => void controller.continueWithHealthyAccounts()}
        />
      ) : null}
      {notice?.kind === 'report-gap' ? (
        <ReportGapDialog
          name={notice.campaignName}
          message={notice.message}
          unaccounted={notice.unaccounted}
          onCancel={() => controller.dismissNotice()}
          onSendToUnaccounted={() => void controller.sendToUnaccounted()}
          onStartOver={() => void controller.startOver()}
        />
      ) : null}
      {notice?.kind === 'confirm-start' ? (
        <ConfirmStartDialog
          name={notice.campaignName}
          recipients={notice.recipients}
          audience={notice.audience}
          senders={notice.senders}
          onCancel={() => controller.dismissNotice()}
          onConfirm={() => void controller.confirmStart()}
        />
      ) : null}
    </div>
  );
}

function SummaryCard({ icon, label, value, note }: { icon: ReactNode; label: string; value: number; note: string }) {
  return (
    <article className="campaign-summary-card">
      <span className="campaign-summary-icon">{icon}</span>
      <span className="campaign-summary-label">{label}</span>
      <strong>{value.toLocaleString()}</strong>
      <small>{note}</small>
    </article>
  );
}
