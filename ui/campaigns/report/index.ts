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
} from './reportFigures';
export { deliveryReportCsv, deliveryReportJson, deliverySlug } from './reportExports';
export { csvCell, csvText, neutralizeFormula, type CsvQuoting, type CsvValue } from './csvText';
export { downloadTextFile, notSavedText, useDownloadWaits, type DownloadEnd, type DownloadFile } from './download';

export { formatAttemptDuration, formatCount, formatDate, formatDateTime, formatShortDate, parseTime, spacedWords, NO_VALUE } from './reportFormat';
export { useTimedNotice } from './useTimedNotice';
import './report.css';
