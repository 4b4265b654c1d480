// What the parts of the campaigns controller share: the services it drives, the page's state, the
// campaigns' owners, and the look-ups, checks and dialogs every part uses.

import type { StoreApi } from 'zustand/vanilla';
import type { ConnectionVerificationResult, SenderAccount, SenderAccountsState } from '../../senders';
import type { PersistApi } from '../../platform/storage';
import type { TemplateStoreState } from '../../templateDomain';
import type { CampaignStoreState } from '../../campaignDomain/campaignStore';
import type { CampaignRunnerState } from '../../campaignDomain/campaignRunnerStore';
import type { ContactStoreState } from '../../contacts';
import type { DeliveryReportsState } from '../../delivery/deliveryReportsStore';
import type { AcceptedSendNotes } from '../../delivery/acceptedSends';
import { sentTodayFromSummaries } from '../../delivery/sentTodayFromReports';
import type { CampaignOrchestrator } from '../../campaignDomain/orchestrator/campaignOrchestrator';
import type { Campaign } from '../../campaignDomain/types';
import { checkCampaign, sentRecipientsOf, type CampaignValidation, type ReadinessLike } from './campaignCheck';
import { CampaignOwners } from './campaignOwners';
import { createPageState, holdsStart, type CampaignNotice, type CampaignsPageState } from './pageState';
import { systemTimers, type PageTimers } from './timers';

type Store<S> = Pick<StoreApi<S>, 'getState' | 'subscribe'>;

export interface CampaignsServices {
  campaigns: Store<CampaignStoreState> & { persist?: Pick<PersistApi, 'whenHydrated'> };
  reports: Store<DeliveryReportsState> & { persist?: Pick<PersistApi, 'whenHydrated' | 'flush' | 'changeCount' | 'whenStored'> };
  runner: Store<CampaignRunnerState>;
  senders: Store<SenderAccountsState>;
  templates: Store<TemplateStoreState>;
  contacts: Store<ContactStoreState> & { persist?: Pick<PersistApi, 'whenHydrated'> };
  sending: {
    checkReadiness(account: SenderAccount): ReadinessLike;
    verifyConnection(account: SenderAccount): Promise<ConnectionVerificationResult>;
  };
  orchestrator: Pick<
    CampaignOrchestrator,
    'executeCampaign' | 'cancelCampaign' | 'resetCampaign' | 'retryDelivery' | 'getCampaignDeliveries' | 'getCampaignSummary' | 'getQueueManager'
  >;
  syncAccount: (account: SenderAccount, limit: number) => Promise<unknown>;
  // Where a run notes its accepted sends; without it, each accepted record is stored before the
  // run goes on.
  notes?: AcceptedSendNotes;
  // Whether a user's start asks for a final confirmation first (the application setting).
  confirmBeforeStart?: () => boolean;
  alert: (text: string) => void;
  log: (message: string, error: unknown) => void;
  timers?: PageTimers;
}

export class CampaignsContext {
  readonly state: StoreApi<CampaignsPageState> = createPageState();
  readonly owners = new CampaignOwners();
  readonly timers: PageTimers;

  constructor(readonly services: CampaignsServices) {
    this.timers = services.timers ?? systemTimers;
  }

  campaign(id: string): Campaign | undefined {
    return this.services.campaigns.getState().campaigns.find((campaign) => campaign.id === id);
  }

  currentAccounts(): SenderAccount[] {
    const senders = this.services.senders.getState();
    senders.ensureDailyCountersCurrent();
    return this.services.senders.getState().accounts;
  }

  // Each sender's sent-today counter is raised to what the delivery reports show for today, so a
  // counter that fell behind in a crash cannot let a run overrun the daily limit. Call it once the
  // reports are loaded; it reads the summaries kept with the reports (a summary that does not know
  // its sent days yet is counted once its report is read).
  repairSentToday(): void {
    const { summaries } = this.services.reports.getState();
    const { counts } = sentTodayFromSummaries(summaries, new Date(this.timers.now()));
    this.services.senders.getState().repairSentToday(counts);
  }

  // Recipients of the campaign already sent: the run's own records while it has them, else the
  // stored report's.
  private sentRecipients(campaign: Campaign): number {
    if (this.owners.isRunning(campaign.id)) {
      const live = this.services.orchestrator.getCampaignSummary(campaign.id);
      if (live.total > 0) return sentRecipientsOf(live);
    }
    const { summaries } = this.services.reports.getState();
    return sentRecipientsOf(Object.hasOwn(summaries, campaign.id) ? summaries[campaign.id].summary : null);
  }

  check(campaign: Campaign, accounts: readonly SenderAccount[] = this.services.senders.getState().accounts): CampaignValidation {
    return checkCampaign(campaign, {
      templates: this.services.templates.getState().templates,
      accounts,
      readiness: (account) => this.services.sending.checkReadiness(account),
      sentRecipients: this.sentRecipients(campaign),
      running: this.owners.isRunning(campaign.id),
    });
  }

  // ---- dialogs ----------------------------------------------------------------------------------

  // Shows a dialog in place of the one on screen. A dialog holding a start request that gives way
  // to another campaign's dialog, or to one that holds no start, ends that request: its campaign
  // could otherwise never be started again.
  setNotice(notice: CampaignNotice): void {
    const replaced = this.state.getState().notice;
    if (holdsStart(replaced) && !(holdsStart(notice) && notice.campaignId === replaced.campaignId)) {
      this.owners.dropStart(replaced.campaignId);
    }
    this.state.setState({ notice });
  }

  showCannotStart(campaign: Campaign, message: string, paused = false): void {
    this.setNotice({ kind: 'cannot-start', campaignId: campaign.id, campaignName: campaign.name, message, ...(paused ? { paused } : {}) });
  }

  dismissNotice(): void {
    const notice = this.state.getState().notice;
    if (holdsStart(notice)) this.owners.dropStart(notice.campaignId);
    this.state.setState({ notice: null });
  }

  // Ends a start request under way for the campaign, closing its preflight dialog: the user paused,
  // edited, completed or deleted the campaign meanwhile.
  withdrawStart(campaignId: string): void {
    if (!this.owners.withdrawStart(campaignId)) return;
    const notice = this.state.getState().notice;
    if (holdsStart(notice) && notice.campaignId === campaignId) this.state.setState({ notice: null });
  }

  setRetryMessage(message: string): void {
    this.state.setState({ retryMessage: message });
  }
}
