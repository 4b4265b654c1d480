export type * from './types';
export { TEMPLATE_STORAGE_KEY, TEMPLATE_STORAGE_VERSION } from './types';
export {
  collectMergeTags,
  mergeTagKey,
  mergeTagPattern,
  parseMergeTag,
  replaceMergeTags,
  splitMergeTags,
  isChooseTagText,
  chooseAlternatives,
} from './mergeTags';
export type { ParsedMergeTag, MergeTagPiece } from './mergeTags';
export {
  mergeFieldCatalog,
  templateCategorySuggestions,
  emptyTemplateDraft,
  newTemplateDraft,
  previewSampleData,
  mergeTagPreviewValues,
  renderMergeTagPreview,
  DEFAULT_UNSUBSCRIBE_TEXT,
} from './mergeFields';
export type { MergePreviewValues } from './mergeFields';
export { containsBrandName, isSenderPoolLabel, SENDER_POOL_LABELS } from './brandRules';
export {
  TEMPLATE_MESSAGES,
  validateTemplateInput,
  normalizeTemplateInput,
  normalizeDisplayNames,
  templateMergeTags,
  createTemplateId,
} from './templateRecords';
export { cleanStoredTemplate, checkTemplateState } from './storedTemplates';
export type { TemplatePersistedState } from './storedTemplates';
export { useTemplateStore, createTemplateStore } from './templateStore';
export type { TemplateStoreState } from './templateStore';
export { pickEmailAttachments } from './attachmentPicker';
