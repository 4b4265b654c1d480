export type * from './types';
export { STUDIO_BLOCK_TYPES, isStudioBlockType, isStudioContainerType } from './types';
export { createStudioId, deepCopy, nowIso } from './ids';
export {
  createStudioBlock,
  createDefaultStudioDocument,
  reidentifyStudioBlock,
  studioBlockPalette,
  defaultStudioBlockStyle,
  defaultStudioSocialLinks,
  fallbackStudioSocialLinks,
  socialLinksForDisplay,
  studioSocialGlyph,
  STUDIO_SOCIAL_PLATFORMS,
  DEFAULT_STUDIO_SETTINGS,
  DEFAULT_TEXT_CONTENT,
  DEFAULT_FOOTER_CONTENT,
  STUDIO_PLACEHOLDER_IMAGE,
  STUDIO_PLACEHOLDER_LINK,
} from './blocks';
export {
  systemStudioVariables,
  studioVariableCatalogue,
  readCustomVariables,
  addCustomVariable,
  deleteCustomVariable,
  createCustomVariable,
  customVariableToken,
  contentWithVariable,
  UNSUBSCRIBE_TOKEN,
} from './variables';
export {
  applyPreviewData,
  substitutePreviewTokens,
  readStudioPreviewData,
  writeStudioPreviewData,
  STUDIO_PREVIEW_SAMPLES,
  STUDIO_PREVIEW_LABELS,
} from './preview';
export { walkStudioBlocks, flattenStudioBlocks, locateStudioBlock, findStudioBlock, isSelfOrDescendant, countStudioBlocks } from './tree';
export type { StudioBlockLocation } from './tree';
export { completeStudioDocument, completeStudioBlock } from './complete';
