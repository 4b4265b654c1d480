export { useCampaignStore, createCampaignStore } from './campaignStore';
export type { CampaignStoreState } from './campaignStore';
export type {
  Campaign,
  CampaignInput,
  CampaignStatus,
  CampaignTemplateFormat,
  CampaignSendingMode,
  SenderRotationStrategy,
  AudienceRecipient,
} from './types';
export { CAMPAIGN_STORAGE_KEY, CAMPAIGN_STORAGE_VERSION } from './types';
export { normalizeCampaignInput, normalizeSnapshot, normalizeScheduledAt, systemTimeZone } from './normalize';
export { migrateCampaign, isStoredCampaign } from './migration';
export { MessageRenderer, messageRenderer, renderMessage, footerBusinessName, PREHEADER_STYLE, FOOTER_STYLE } from './renderer/messageRenderer';
export type { RenderInput, RenderTemplate, RenderContact, RenderSender, RenderedMessage, MessageRendererOptions } from './renderer/messageRenderer';
export { cryptoRandomSource, drawIndex } from './renderer/randomSource';
export type { RandomSource } from './renderer/randomSource';
export { fnv1a32, isUsableDisplayName, usableSenderNamePool, pickSenderNameEntry } from './renderer/senderNamePool';
export { escapeHtml } from '../platform/htmlText';
export * from '../delivery';
export { useCampaignRunnerStore, createCampaignRunnerStore } from './campaignRunnerStore';
export type { CampaignRunnerState, RunnerPersistedState } from './campaignRunnerStore';
export { normalizeRunnerSettings, normalizeRunnerProgress } from './runnerJobs';
export type * from './runnerTypes';
export { DEFAULT_RUNNER_SETTINGS, RUNNER_STORAGE_KEY, RUNNER_STORAGE_VERSION, INTERRUPTED_JOB_MESSAGE } from './runnerTypes';
export * from '../contacts';
export { CampaignOrchestrator, campaignOrchestrator, normalizeBatchSize, normalizeSendDelay } from './orchestrator/campaignOrchestrator';
export type { CampaignOrchestratorOptions } from './orchestrator/campaignOrchestrator';
export type {
  PreparationRequest,
  PreparedDelivery,
  PreparationStatus,
  PreparationResult,
  AttemptFailure,
  ExecutionRequest,
  ExecutionStatus,
  ExecutionResult,
  RetryRequest,
  RetryResult,
  OrchestratorSendingService,
  OrchestratorPdfService,
  OrchestratorClock,
  OrchestratorServices,
} from './orchestrator/orchestratorTypes';
export { PAUSE_MESSAGES, systemClock } from './orchestrator/orchestratorTypes';
export { eligibleRecipients } from './orchestrator/eligibleRecipients';
export { SenderRotation, senderPoolOf, startingCapacity } from './orchestrator/senderRotation';
export { PdfAttachmentRenderer, pdfAttachmentRenderer, writeA4Pdf, EMPTY_HTML_MESSAGE, EMPTY_RENDER_MESSAGE } from './pdf/pdfAttachmentRenderer';
export type { PdfAttachmentRendererOptions, RasterOptions } from './pdf/pdfAttachmentRenderer';
export { cleanPdfFileName } from './pdf/pdfFileName';
