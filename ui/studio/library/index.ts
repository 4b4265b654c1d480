export type * from './types';
export { builtInStudioTemplates, TEMPLATE_FOOTER_CONTENT } from './builtInTemplates';
export { builtInStudioSections } from './builtInSections';
export { brandThemes, applyBrandTheme, replaceDocumentColor, listDocumentColors } from './brandThemes';
export type { BrandTheme } from './brandThemes';
export {
  readSavedTemplates,
  saveDocumentAsTemplate,
  duplicateSavedTemplate,
  deleteSavedTemplate,
  documentFromTemplate,
  blankStudioDocument,
  parseTemplateTags,
  TEMPLATE_LIBRARY_KEY,
  DUPLICATE_TEMPLATE_NAME_MESSAGE,
} from './templateLibrary';
export { readSavedSections, deleteSavedSection, sectionInsertion, SECTION_LIBRARY_KEY } from './sectionLibrary';
export { presetStudioImages, readUploadedImages, imageChoice, IMAGE_ASSETS_KEY } from './imageLibrary';
export { TemplateGallery } from './TemplateGallery';
export { SaveTemplateDialog } from './SaveTemplateDialog';
export { SectionLibraryDialog } from './SectionLibraryDialog';
export { DesignSystemDialog } from './DesignSystemDialog';
export { ImageLibraryDialog, emptyImageLibraryMemory } from './ImageLibraryDialog';
export type { ImageLibraryMemory } from './ImageLibraryDialog';
