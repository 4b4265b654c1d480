export { DeliveryReportDialog, type DeliveryReportDialogProps, type ReportPreview } from './DeliveryReportDialog';
export {
  isAccepted,
  isFailedClass,
  isRetryable,
  retryableRecords,
  deliveryStatusLabel,
  failureReasonLabel,
  ACCEPTED_STATUSES,
  FAILED_STATUSES,
} from '../../delivery/reportFigures';
export { deliveryReportCsv, deliveryReportJson, deliverySlug } from '../../delivery/reportExports';
export { csvCell, csvText, neutralizeFormula, type CsvQuoting, type CsvValue } from '../../delivery/csvText';
export { downloadTextFile, type DownloadFile } from '../../platform/textDownload';
export { notSavedText, useDownloadWaits, type DownloadEnd } from '../../platform/download';

export { formatAttemptDuration, formatCount, formatDate, formatDateTime, formatShortDate, parseTime, spacedWords, NO_VALUE } from './reportFormat';
export { useTimedNotice } from './useTimedNotice';
import './report.css';
