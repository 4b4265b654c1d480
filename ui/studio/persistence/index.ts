export {
  STUDIO_KEYS,
  readStoredJson,
  readPlainJson,
  writeStoredJson,
  removeStoredValue,
  setStoredValueAside,
  canonicalStudioJson,
  isStudioStorageAvailable,
} from './storage';
export {
  readCurrentStudioDocument,
  saveCurrentStudioDocument,
  hasStudioDocumentShape,
  STUDIO_SAVE_FAILED_MESSAGE,
} from './currentDocument';
export { readStudioAutosave, writeStudioAutosave, removeStudioAutosave, isStudioDraftNewer, isStudioAutosaveRecord } from './autosave';
export type { StudioAutosaveRecord } from './autosave';
export { useStudioNotificationStore, notifyStudio, STUDIO_NOTIFICATION_LIFETIME_MS } from './notificationStore';
export type { StudioNotification, StudioNotificationTone } from './notificationStore';
export { createStudioSaveController, STUDIO_AUTOSAVE_DELAY_MS, STUDIO_SNAPSHOT_DELAY_MS } from './saveController';
export type { StudioSaveController, StudioSaveState } from './saveController';
export { useStudioPersistence } from './useStudioPersistence';
export type { StudioPersistence, StudioPersistenceOptions } from './useStudioPersistence';
export { StudioNotificationStack } from './StudioNotificationStack';
export { DraftRecoveryDialog, draftSavedAtText } from './DraftRecoveryDialog';
export { StudioErrorBoundary } from './StudioErrorBoundary';
export { clearDottedStudioKeys, writeStudioRuntimeDiagnostic, clearStudioRuntimeDiagnostic } from './runtimeError';
