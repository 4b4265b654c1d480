export type * from './types';
export { STUDIO_COMPONENT_CATEGORIES } from './types';
export { componentFingerprint } from './fingerprint';
export {
  readComponentLibrary,
  addComponent,
  deleteComponent,
  deleteComponents,
  toggleComponentFavorite,
  setComponentsFavorite,
  toggleComponentPin,
  recordComponentUse,
  upsertComponent,
  duplicateComponent,
  updateComponentMetadata,
  normalizeComponentTags,
  findComponentByFingerprint,
  componentRootFromBlocks,
  proposedComponentName,
  createComponent,
} from './library';
export type { AddComponentResult, ComponentMetadata, NewComponentInput } from './library';
export { readComponentHistory, listComponentSnapshots, captureComponentSnapshot, deleteComponentSnapshots, componentReasonLabel, COMPONENT_HISTORY_LIMIT } from './history';
export { restoreComponentVersion, saveManualComponentSnapshot } from './versions';
export type { RestoreResult } from './versions';
export {
  linkedInstanceStatus,
  normalizeComponentVersion,
  createComponentInstance,
  refreshComponentInstance,
  updateComponentInstance,
  detachComponentInstance,
  relinkComponentInstance,
  replaceComponentInstance,
  updateAllComponentInstances,
  linkedInstanceReport,
  writeLinkedInstanceReport,
} from './instances';
export type { LinkedInstanceReportEntry, InstanceChange, UpdateAllResult } from './instances';
export { updateThisInstance, relinkInstance, updateAllInstances, replaceInstance, detachInstance } from './instanceActions';
export type { InstanceActionResult } from './instanceActions';
export { searchComponents, sortComponents, filterComponentsByTab, countComponentBlocks, COMPONENT_SORTS } from './browse';
export type { ComponentSort, ComponentTab } from './browse';
export { insertComponentFromLibrary, dropComponentInstance, selectedComponentBlocks, selectionComponentRoot, saveComponent, refreshLinkedInstanceReport, COMPONENT_NOT_FOUND } from './editorActions';
export type { SaveComponentOutcome } from './editorActions';
export { componentSnapshotChanges } from './snapshotChanges';
export { ComponentPreview, miniatureStyle } from './ComponentPreview';
export { SaveComponentDialog } from './SaveComponentDialog';
export type { SaveComponentDialogProps } from './SaveComponentDialog';
export { ComponentLibraryDialog, ReplaceComponentDialog } from './ComponentLibraryDialog';
export type { ComponentLibraryDialogProps } from './ComponentLibraryDialog';
export { EditComponentDialog, ComponentHistoryDialog } from './ComponentMetadataDialogs';
export { LinkedInstanceCard, ComponentToast, LINKED_STATUS_LABELS, linkedBadgeTitle } from './LinkedInstanceCard';
export type { LinkedInstanceCardProps } from './LinkedInstanceCard';
