// The user's answers to the dialogs a start shows: the sender preflight, the final confirmation,
// and the report that cannot account for every recipient.

import type { CampaignsContext } from './campaignsContext';
import { askToConfirm, confirms } from './startConfirmation';
import type { StartRequests } from './startRequests';

export class StartAnswers {
  constructor(
    private readonly context: CampaignsContext,
    private readonly starts: StartRequests,
  ) {}

  // "Send with healthy accounts" in the preflight dialog.
  async continueWithHealthyAccounts(): Promise<void> {
    const { state, owners } = this.context;
    const notice = state.getState().notice;
    if (notice?.kind !== 'preflight') return;
    state.setState({ notice: null });
    const request = owners.startOf(notice.campaignId);
    // The user's answer is a start of the user's own: it stands while the campaign is as it was.
    const current = request === undefined ? undefined : this.starts.standingStart(notice.campaignId, request, 'user');
    const accounts = notice.healthyAccounts.map((entry) => entry.account);
    if (current && request && confirms(this.context, request)) {
      if (!askToConfirm(this.context, current, accounts)) owners.dropStart(notice.campaignId);
      return;
    }
    if (!current || !request) {
      owners.dropStart(notice.campaignId);
      return;
    }
    await this.starts.launch(notice.campaignId, request, 'user', accounts);
  }

  // "Start sending" in the final confirmation.
  async confirmStart(): Promise<void> {
    const { state, owners } = this.context;
    const notice = state.getState().notice;
    if (notice?.kind !== 'confirm-start') return;
    state.setState({ notice: null });
    const request = owners.startOf(notice.campaignId);
    if (!request || !this.starts.standingStart(notice.campaignId, request, 'user')) {
      owners.dropStart(notice.campaignId);
      return;
    }
    await this.starts.launch(notice.campaignId, request, 'user', notice.senders);
  }

  // The two answers of the "report cannot account for recipients" dialog: send to those
  // recipients along with the rest ("send"), or discard the report and send to the whole audience
  // again ("start-over").
  async answerReportGap(choice: 'send' | 'start-over'): Promise<void> {
    const notice = this.context.state.getState().notice;
    if (notice?.kind !== 'report-gap') return;
    this.context.state.setState({ notice: null });
    const accounts = this.context.currentAccounts().filter((account) => notice.accountIds.includes(account.id));
    await this.starts.startWithAccounts(notice.campaignId, accounts, choice);
  }
}
