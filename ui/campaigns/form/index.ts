export { CampaignForm } from './CampaignForm';
export type { CampaignFormProps } from './CampaignForm';
export { audienceSnapshot, audienceFigures, listContacts } from './audienceSnapshot';
export type { AudienceFigures } from './audienceSnapshot';
export {
  newCampaignDraft,
  draftFromCampaign,
  refreshDraft,
  chooseTemplate,
  chooseSender,
  chooseList,
  switchSendingMode,
  togglePoolAccount,
  makePrimary,
} from './campaignDraft';
export type { CampaignDraft, FormRecords } from './campaignDraft';
export { activePool, poolFigures, readinessById } from './senderPool';
export { submitProblem, campaignInputFrom, SUBMIT_MESSAGES } from './submitCampaign';
export { providerLabels, providerLabel } from './formLabels';
