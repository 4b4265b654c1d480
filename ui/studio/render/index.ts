export { escapeStudioHtml, pixelValue, isSafeStudioLink, isSafeStudioImageSource } from './escape';
export { sanitizeStudioLinkLabel, sanitizeStudioRichText, studioHtmlText } from './sanitize';
export { renderStudioHtml, renderStudioBlockHtml, studioBlockStyleText } from './html';
export { renderStudioText } from './text';
export {
  downloadStudioFile,
  downloadStudioHtml,
  downloadStudioText,
  copyStudioHtml,
  studioFileSlug,
  studioPdfFileName,
  formatStudioFileSize,
  utf8Size,
  STUDIO_MEDIA_TYPES,
} from './files';
export type { StudioExportResult, StudioFileBody } from './files';
export { exportStudioPdf, layStudioPdfPages, STUDIO_PDF_RENDER_FAILED } from './pdf';
export type { StudioPdfDeps } from './pdf';
