// Retries of failed recipients: one record as the user's deliberate choice, or every retryable
// record of a campaign ("Retry failed"), each with its sender's readiness and sends left, and the
// settling of the retries in flight when the application quits. A retry owns the campaign's records
// with the other retries going on (`CampaignOwners`).

import type { SenderAccount } from '../../senders';
import type { DeliveryRecord } from '../../delivery/deliveryTypes';
import { saveRetried } from '../../delivery/runSaves';
import { isLightRecord } from '../../delivery/lightRecords';
import { noteRunName, takeOverNotedSends } from '../../delivery/acceptedSends';
import { deliberateRetryRefusal, isRetryable } from '../../delivery/retryRules';
import type { Campaign } from '../../campaignDomain/types';
import { senderOf, sendsLeftToday, templateOf } from './campaignCheck';
import type { CampaignsContext } from './campaignsContext';
import { withId, withoutId } from './pageState';
import { RUN_MESSAGES, errorMessage } from './runMessages';

export class CampaignRetries {
  // While a quit waits for the retries in flight: no retry begins and "Retry failed" stops.
  private quitting = false;

  constructor(private readonly context: CampaignsContext) {}

  private get services() {
    return this.context.services;
  }

  private get state() {
    return this.context.state;
  }

  private campaign(id: string): Campaign | undefined {
    return this.context.campaign(id);
  }

  private setRetryMessage(message: string): void {
    this.context.setRetryMessage(message);
  }

  // The campaign's sender when it can take a retry now, else null (the reason is shown).
  private retrySender(campaign: Campaign, needed: number | null): SenderAccount | null {
    const sender = senderOf(campaign, this.context.currentAccounts());
    if (!sender) {
      this.setRetryMessage(RUN_MESSAGES.senderNotFound);
      return null;
    }
    const readiness = this.services.sending.checkReadiness(sender);
    if (!readiness.ready) {
      this.setRetryMessage(readiness.message);
      return null;
    }
    const left = sendsLeftToday(sender);
    if (needed === null && left < 1) {
      this.setRetryMessage(RUN_MESSAGES.noSendsLeft);
      return null;
    }
    if (needed !== null && left < needed) {
      this.setRetryMessage(`The sender has ${left} sends remaining today, but ${needed} failed recipients are eligible for retry.`);
      return null;
    }
    return sender;
  }

  // One retry; true when the provider accepted it.
  private async retryOne(campaign: Campaign, record: DeliveryRecord, sender: SenderAccount): Promise<boolean> {
    this.state.setState((state) => ({ retryingRecordIds: withId(state.retryingRecordIds, record.id) }));
    try {
      // With the template and contacts, a record rendered for another sender of the pool is sent
      // with this sender's identity.
      const template = templateOf(campaign, this.services.templates.getState().templates);
      const { notes } = this.services;
      const run = noteRunName();
      const result = await this.services.orchestrator.retryDelivery({
        record,
        sender,
        attachments: campaign.attachments,
        template,
        contacts: this.services.contacts.getState().contacts,
        handOverRun: notes ? run : undefined,
      });
      await saveRetried(
        result.record,
        result.success,
        this.services.reports.persist,
        (retried) => this.services.reports.getState().updateRecord(campaign.id, retried),
        notes && { campaignId: campaign.id, notes },
        run,
      );
      if (result.success) {
        this.services.senders.getState().incrementSentToday(sender.id, 1);
        this.setRetryMessage(`Retry accepted by the sender provider for ${record.recipientEmail}.`);
      } else {
        this.setRetryMessage(`Retry failed for ${record.recipientEmail}: ${result.message}`);
      }
      return result.success;
    } catch (error) {
      this.setRetryMessage(errorMessage(error) || RUN_MESSAGES.unknownRetryError);
      return false;
    } finally {
      this.state.setState((state) => ({ retryingRecordIds: withoutId(state.retryingRecordIds, record.id) }));
    }
  }

  // Before a retry looks at the campaign's records and at its sender's sends left: the stored
  // report is read, the sends noted by a run or a retry that ended before their records were
  // stored are put in it, and the senders' counters are raised to what the reports then show.
  // `first`: no other retry of the campaign is under way (a later one finds this done, and must
  // not forget the notes of the retries going on). False when the stored report cannot be read.
  private async readyForRetry(campaignId: string, first: boolean): Promise<boolean> {
    const reports = this.services.reports;
    await reports.getState().loadReport(campaignId);
    const { notes } = this.services;
    if (first && notes) await takeOverNotedSends(campaignId, notes, reports);
    await reports.getState().whenSummariesComplete();
    this.context.repairSentToday();
    const state = reports.getState();
    return Object.hasOwn(state.reports, campaignId) || !Object.hasOwn(state.summaries, campaignId);
  }

  // The record as the campaign's report holds it now.
  private storedRecord(campaignId: string, recordId: string): DeliveryRecord | undefined {
    const reports = this.services.reports.getState().reports;
    if (!Object.hasOwn(reports, campaignId)) return undefined;
    return reports[campaignId].records.find((record) => record.id === recordId);
  }

  // True when the campaign's records belong to a run or a start now (the reason is shown).
  private ownedByRun(campaignId: string): boolean {
    if (this.context.owners.mayRetry(campaignId)) return false;
    this.setRetryMessage(RUN_MESSAGES.retryWhileRunning);
    return true;
  }

  // One record, as the user's deliberate choice: also an unconfirmed hand-over. The campaign
  // counts as retrying from the start, so no start takes its records while the report is read.
  async retryRecord(campaignId: string, record: DeliveryRecord): Promise<void> {
    if (this.quitting || this.state.getState().retryingRecordIds.includes(record.id)) return;
    if (!this.campaign(campaignId) || this.ownedByRun(campaignId)) return;
    const { first, end } = this.context.owners.beginRetry(campaignId);
    this.state.setState((state) => ({ retryingRecordIds: withId(state.retryingRecordIds, record.id) }));
    try {
      if (!(await this.readyForRetry(campaignId, first))) return;
      const campaign = this.campaign(campaignId);
      if (!campaign || this.quitting) return;
      // The dialog's copy may be older than the report's, and lacks the message when it was read
      // for the view only: such a copy is never sent.
      const current = this.storedRecord(campaignId, record.id) ?? (isLightRecord(record) ? undefined : record);
      if (!current) return;
      const refusal = deliberateRetryRefusal(current);
      if (refusal) {
        this.setRetryMessage(refusal);
        return;
      }
      const sender = this.retrySender(campaign, null);
      if (!sender) return;
      await this.retryOne(campaign, current, sender);
    } finally {
      this.state.setState((state) => ({ retryingRecordIds: withoutId(state.retryingRecordIds, record.id) }));
      end();
    }
  }

  async retryAllFailed(campaignId: string): Promise<void> {
    if (this.quitting || this.state.getState().retryingAll) return;
    const { reports, summaries } = this.services.reports.getState();
    if (!this.campaign(campaignId) || (!Object.hasOwn(reports, campaignId) && !Object.hasOwn(summaries, campaignId))) return;
    if (this.ownedByRun(campaignId)) return;
    const { first, end } = this.context.owners.beginRetry(campaignId);
    this.state.setState({ retryingAll: true });
    let finished: string | null = null;
    try {
      if (!(await this.readyForRetry(campaignId, first))) return;
      const campaign = this.campaign(campaignId);
      const loaded = this.services.reports.getState().reports;
      if (!campaign || !Object.hasOwn(loaded, campaignId) || this.quitting) return;
      const retryable = loaded[campaignId].records.filter(isRetryable);
      if (retryable.length === 0) {
        this.setRetryMessage(RUN_MESSAGES.noRetryable);
        return;
      }
      const sender = this.retrySender(campaign, retryable.length);
      if (!sender) return;
      let accepted = 0;
      let failed = 0;
      let changed = 0;
      try {
        for (const listed of retryable) {
          // A quit stops the retries before the next record.
          if (this.quitting) break;
          // Read again before each send: an earlier retry, a single retry or a mailbox event may
          // have changed the record since the list was made.
          const current = this.storedRecord(campaignId, listed.id);
          if (!current || !isRetryable(current) || this.state.getState().retryingRecordIds.includes(listed.id)) {
            changed += 1;
            continue;
          }
          if (await this.retryOne(campaign, current, sender)) accepted += 1;
          else failed += 1;
        }
      } finally {
        const left = changed > 0 ? ` Left alone because they changed meanwhile: ${changed}.` : '';
        finished = `Retry processing finished. Accepted: ${accepted}. Failed: ${failed}.${left}`;
      }
    } finally {
      end();
      this.state.setState(finished === null ? { retryingAll: false } : { retryingAll: false, retryMessage: finished });
    }
  }

  // At quit: no retry begins, "Retry failed" stops before its next record, and this settles once
  // the retries in flight have ended and their records are stored.
  async settleRetriesBeforeQuit(): Promise<void> {
    this.quitting = true;
    try {
      if (!(await this.context.owners.allRetriesIdle())) return;
      const persist = this.services.reports.persist;
      if (persist) await persist.whenStored(persist.changeCount()).catch(() => undefined);
    } finally {
      this.quitting = false;
    }
  }
}
