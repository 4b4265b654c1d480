// The final confirmation of a start: whether a start asks for it, and the dialog with what the
// start would send.

import type { SenderAccount } from '../../senders';
import type { Campaign } from '../../campaignDomain/types';
import type { StartRequest } from './campaignOwners';
import type { CampaignsContext } from './campaignsContext';
import { recipientsToSend, reportResumes, runShowsSends } from './runAudience';
import { RUN_MESSAGES } from './runMessages';

// A start the user asked for is confirmed first when the setting asks for it; the scheduler's
// starts were arranged by the user beforehand.
export function confirms(context: CampaignsContext, request: StartRequest): boolean {
  return request.origin === 'user' && (context.services.confirmBeforeStart?.() ?? false);
}

// Shows the final confirmation of a start with the ready senders; true when it is shown (the
// start request stays under way until the answer), false when the campaign fails its check,
// whose message is shown instead.
export function askToConfirm(context: CampaignsContext, campaign: Campaign, senders: readonly SenderAccount[]): boolean {
  const validation = context.check(campaign, context.currentAccounts());
  if (!validation.valid) {
    context.showCannotStart(campaign, validation.message ?? RUN_MESSAGES.cannotActivate);
    return false;
  }
  context.setNotice({
    kind: 'confirm-start',
    campaignId: campaign.id,
    campaignName: campaign.name,
    recipients: recipientsOfStart(context, campaign),
    audience: campaign.recipientSnapshot.length,
    senders: [...senders],
  });
  return true;
}

// The recipients a start of the campaign would send to, from its stored report as a run would
// take it over.
function recipientsOfStart(context: CampaignsContext, campaign: Campaign): number {
  const { services } = context;
  const reports = services.reports.getState().reports;
  const stored = Object.hasOwn(reports, campaign.id) ? reports[campaign.id] : undefined;
  const resumes = reportResumes(stored) || runShowsSends(services.runner.getState().jobs[campaign.id]);
  const contacts = services.contacts.getState().contacts;
  return recipientsToSend(campaign, contacts, resumes ? (stored?.records ?? []) : null, new Date(context.timers.now()));
}
