// The parts the Campaigns page hosts, each from its own folder.
export { CampaignForm } from '../form';
export { CampaignCard, CampaignDetailsDialog } from '../cards';
export { DeliveryReportDialog } from '../report';
export { RunnerMonitorDialog, RunnerSettingsDialog } from '../runner';
