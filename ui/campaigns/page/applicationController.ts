// The application's one campaigns controller, over the application's stores, the sending
// service, the one orchestrator and the mailbox sync. Created when the interface layer loads, so
// runs and their guards outlive each opening of the Campaigns page.

import { SendingService, useSenderAccountsStore } from '../../senders';
import { MailboxSyncService } from '../../mailbox';
import { useSettingsStore } from '../../settings';
import { useTemplateStore } from '../../templateDomain';
import { useCampaignRunnerStore } from '../../campaignDomain/campaignRunnerStore';
import { useCampaignStore } from '../../campaignDomain/campaignStore';
import { useContactStore } from '../../contacts/contactStore';
import { useDeliveryReportsStore } from '../../delivery/deliveryReportsStore';
import { coreAcceptedSendNotes } from '../../delivery/acceptedSends';
import { campaignOrchestrator } from '../../campaignDomain/orchestrator/campaignOrchestrator';
import { CampaignsController } from './campaignsController';

export const campaignsController = new CampaignsController({
  campaigns: useCampaignStore,
  reports: useDeliveryReportsStore,
  runner: useCampaignRunnerStore,
  senders: useSenderAccountsStore,
  templates: useTemplateStore,
  contacts: useContactStore,
  sending: SendingService,
  orchestrator: campaignOrchestrator,
  syncAccount: (account, limit) => MailboxSyncService.syncAccount(account, limit),
  notes: coreAcceptedSendNotes,
  confirmBeforeStart: () => useSettingsStore.getState().settings.application.confirmBeforeCampaignStart,
  alert: (text) => window.alert(text),
  log: (message, error) => console.error(message, error),
});

// Once the reports and the senders are loaded, the senders' daily counters catch up with the
// reports (a crash can leave them behind): from the summaries at once, and again once the
// summaries of reports kept before they had sent days are completed.
void Promise.all([useDeliveryReportsStore.persist.whenHydrated(), useSenderAccountsStore.persist.whenHydrated()]).then(() =>
  campaignsController.repairSentTodayWhenComplete(),
);
