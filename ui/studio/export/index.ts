export { writeStoredZip, normalizeZipEntryName, crc32, ZIP_MEDIA_TYPE } from '../../platform/zip';
export type { ZipEntry } from '../../platform/zip';
export { decodeStudioDataUrl, studioAssetExtension } from './dataUrl';
export { buildStudioExportPackage, studioPackageContents, studioPackageFileName } from './package';
export type { StudioPackageManifest, StudioPackageContents } from './package';
export {
  exportStudioDocumentJson,
  parseStudioDocumentText,
  readStudioDocumentFile,
  isImportableStudioDocument,
  studioDocumentJsonFileName,
  STUDIO_FILE_LIMIT_BYTES,
  STUDIO_FILE_TOO_LARGE,
  STUDIO_NOT_A_DOCUMENT,
} from './documentFile';
export type { StudioImportResult } from './documentFile';
export {
  exportStudioComponentJson,
  parseStudioComponentFile,
  parseStudioComponentText,
  studioComponentSlug,
  studioComponentFileText,
  COMPONENT_FILE_MESSAGES,
} from './componentFile';
export type { ComponentFileResult, ComponentFileLike } from './componentFile';
export { StudioImportExportDialog } from './StudioImportExportDialog';
export type { StudioImportExportDialogProps } from './StudioImportExportDialog';
export { STUDIO_EXPORT_CARDS, exportSuccessMessage } from './importExportModel';
export { openImportedStudioDocument } from './openImported';
