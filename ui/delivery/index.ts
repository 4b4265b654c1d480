// Delivery records and reports: what each send did, kept per campaign, and the figures read from them.
export type * from './deliveryTypes';
export { DELIVERY_STATUSES, TERMINAL_DELIVERY_STATUSES, DELIVERY_REPORTS_STORAGE_KEY, DELIVERY_REPORTS_STORAGE_VERSION, PROCESSED_EVENT_ID_LIMIT } from './deliveryTypes';
export {
  createRecord,
  completeRecord,
  isSealedRecord,
  createDeliveryId,
  createAttemptId,
  recipientNameOf,
  normalizeMaxAttempts,
  DEFAULT_MAX_ATTEMPTS,
} from './deliveryRecords';
export type { DeliveryContact, CreateRecordInput } from './deliveryRecords';
export { markSending, markAttemptFailed, markSent, markFailed, markSkipped, canRetry, requeueForRetry, saveRenderedContent, attemptDuration } from './deliveryTransitions';
export { summarizeDeliveries, emptySummary } from './deliverySummary';
export { countOutcomes, outcomesOfSummary, outcomeClass, recordOutcome, isInDoubt, isAccepted, isAttempted, ratePercent, rateText, type OutcomeClass, type OutcomeCounts } from './outcomeCounts';
export { senderProviderInfo, senderTransportOf, smtpProviderLabel } from './senderProviderInfo';
export { DeliveryTracker } from './deliveryTracker';
export { QueueManager, queueProgress } from './queueManager';
export { useDeliveryReportsStore, createDeliveryReportsStore, rememberEventId, reportsForViews } from './deliveryReportsStore';
export type { DeliveryReportsState, DeliveryReportsStoreOptions } from './deliveryReportsStore';
export type { DeliveryReportsPersistedState } from './deliveryReportsLayout';
export { deliveryReportsLayout, DELIVERY_REPORT_CHUNK_SIZE } from './deliveryReportsLayout';
export { findEventRecord, applyBounce, applyReply, keepAppliedEvents, bounceMessage, replyTime, BOUNCE_ELIGIBLE, REPLY_ELIGIBLE } from './mailboxEvents';
