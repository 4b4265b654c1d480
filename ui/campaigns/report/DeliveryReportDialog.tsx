import { useEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { Download, RotateCcw, X } from 'lucide-react';
import { AppButton, ModalBackdrop, SearchField, useRowWindow } from '../../kit';
import type { Campaign } from '../../campaignDomain/types';
import type { DeliveryRecord, DeliveryReport, DeliverySummary } from '../../delivery/deliveryTypes';
import { unconfirmedOf } from '../../delivery/reportIndexes';
import { useTimedNotice } from './useTimedNotice';
import { downloadFile, useDownloadWaits } from '../../platform/download';
import { ExportNotice, type ExportNoticeValue } from './ExportNotice';
import { downloadEndNotice, failedNotice, missingReportNotice, type ExportKind } from './exportNotices';
import { ReadingReport } from './ReadingReport';
import { REPORT_ROW_HEIGHT, ReportRows, timelineHeight } from './ReportRows';
import { deliveryExportFile, type RecordChunks } from '../../delivery/reportExports';
import { useDeliveryReportsStore } from '../../delivery/deliveryReportsStore';
import { isLightRecord } from '../../delivery/lightRecords';
import {
  acceptedLabelOf,
  failureReasonGroups,
  headerProviderLabel,
  heldBackNotes,
  REPORT_STATUS_FILTERS,
  reportSearchTexts,
  reportSenderGroups,
  retryableRecords,
  visibleReportRecords,
  type ReportStatusFilter,
} from '../../delivery/reportFigures';
import { formatCount, formatDateTime } from './reportFormat';
import { reportSummaryFigures } from '../../delivery/reportSummaryFigures';

export interface DeliveryReportDialogProps {
  campaign?: Campaign | null;
  report?: DeliveryReport | null;
  // The stored report's records are being read: the dialog says so instead of "none stored".
  reading?: boolean;
  // While they are read: the report's stored summary and its first records (none at first, until
  // they are read), shown meanwhile.
  preview?: ReportPreview | null;
  retryingRecordIds?: readonly string[];
  retryingAll?: boolean;
  retryMessage?: string;
  onClose: () => void;
  onRetryRecord: (record: DeliveryRecord) => void;
  onRetryAllFailed: () => void;
}

export interface ReportPreview {
  summary: DeliverySummary;
  savedAt: string;
  records: readonly DeliveryRecord[];
}

const NOTICE_MS = 3600;
const RELEASE_DOWNLOAD_MS = 1000;

// Where the JSON export of the report shown takes its records: a report of the store (loaded whole,
// or its light copy, whose records lack their content) is written from the store a chunk at a
// time, content and all; any other from its own records.
function jsonRecordChunks(campaignId: string, report: DeliveryReport): RecordChunks | undefined {
  const store = useDeliveryReportsStore.getState();
  const ofStore =
    (Object.hasOwn(store.reports, campaignId) && store.reports[campaignId] === report) ||
    (Object.hasOwn(store.views, campaignId) && store.views[campaignId] === report) ||
    report.records.some(isLightRecord);
  return ofStore ? (visit) => useDeliveryReportsStore.getState().forEachRecordChunk(campaignId, visit) : undefined;
}

type OpenProps = Required<Omit<DeliveryReportDialogProps, 'campaign'>> & { campaign: Campaign };

// `unconfirmed` null: not known yet (the records are still being read).
function Summary({ report, unconfirmed: given }: { report: DeliveryReport; unconfirmed?: number | null }) {
  const counted = useMemo(() => (given === undefined ? unconfirmedOf(report.records) : 0), [report.records, given]);
  const figures = reportSummaryFigures(report.summary, given ?? counted);
  return (
    <div className="delivery-report-summary" style={{ '--summary-figures': figures.length } as CSSProperties}>
      {figures.map(([label, value]) => (
        <div key={label}>
          <span>{label}</span>
          <strong>{formatCount(value)}</strong>
        </div>
      ))}
    </div>
  );
}

type BodyProps = Omit<OpenProps, 'campaign' | 'onClose' | 'report' | 'reading' | 'preview'> & {
  report: DeliveryReport;
  // Only the first records are read yet: the figures of the whole report wait for the rest, and
  // the search and the filter with them.
  partial?: boolean;
};

function ReportBody({ report, partial = false, retryingRecordIds, retryingAll, retryMessage, onRetryRecord, onRetryAllFailed }: BodyProps) {
  const [search, setSearch] = useState('');
  const [filter, setFilter] = useState<ReportStatusFilter>('all');
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());
  const records = report.records;
  const visible = useMemo(() => visibleReportRecords(records, filter, search), [records, filter, search]);
  const groups = useMemo(() => (partial ? [] : reportSenderGroups(records)), [records, partial]);
  const reasons = useMemo(() => (partial ? [] : failureReasonGroups(records)), [records, partial]);
  const retryable = useMemo(() => (partial ? 0 : retryableRecords(records).length), [records, partial]);
  const heldBack = useMemo(() => (partial ? [] : heldBackNotes(records)), [records, partial]);
  const progress = Math.min(100, Math.max(0, report.summary.progress));

  // The search texts are made ahead of the first keystroke, a slice at a time.
  useEffect(() => {
    let stopped = false;
    void reportSearchTexts.prepare(records, () => stopped);
    return () => {
      stopped = true;
    };
  }, [records]);

  // Only the rows in view are in the page; opened timelines add their height under their row.
  const extra = useMemo(() => {
    const heights = new Map<number, number>();
    if (expanded.size === 0) return heights;
    visible.forEach((record, index) => {
      if (expanded.has(record.id) && (record.attemptHistory?.length ?? 0) > 0) heights.set(index, timelineHeight(record));
    });
    return heights;
  }, [visible, expanded]);
  const { boxRef, onScroll, window: rows } = useRowWindow({ count: visible.length, rowHeight: REPORT_ROW_HEIGHT, extra }, 8, `${filter}\u0000${search}`);

  const toggle = (recordId: string) =>
    setExpanded((now) => {
      const next = new Set(now);
      if (next.has(recordId)) next.delete(recordId);
      else next.add(recordId);
      return next;
    });

  return (
    <>
      {partial ? <Summary report={report} unconfirmed={null} /> : <Summary report={report} />}

      {groups.length > 1 ? (
        <section className="delivery-pool-summary">
          <header>
            <strong>Sender pool summary</strong>
            <span>{formatCount(groups.length)} senders used</span>
          </header>
          <ul>
            {groups.map((group) => (
              <li key={group.key}>
                <strong>{group.name}</strong>
                <small>{group.address || group.provider}</small>
                <span>Attempts {formatCount(group.attempts)}</span>
                <span>Accepted {formatCount(group.accepted)}</span>
                <span>Failed {formatCount(group.failed)}</span>
              </li>
            ))}
          </ul>
        </section>
      ) : null}

      <section className="delivery-report-progress">
        <div>
          <strong>Processing progress</strong>
          <b>{report.summary.progress}%</b>
        </div>
        <div className="delivery-report-progress-bar" aria-hidden="true">
          <span style={{ width: `${progress}%` }} />
        </div>
      </section>

      {reasons.length > 0 ? (
        <section className="delivery-failure-diagnostics">
          <header>
            <strong>Failure diagnostics</strong>
            <p>Grouped reasons help you decide what to fix before retrying.</p>
          </header>
          <ul>
            {reasons.map((reason) => (
              <li key={reason.reason}>
                <b>{formatCount(reason.count)}</b>
                <span>{reason.label}</span>
                <small>{formatCount(reason.retryable)} retryable</small>
              </li>
            ))}
          </ul>
        </section>
      ) : null}

      <div className="delivery-report-toolbar">
        <SearchField
          value={search}
          placeholder="Search recipient or error"
          aria-label="Search recipient or error"
          disabled={partial}
          onChange={(event) => setSearch(event.target.value)}
          onClear={() => setSearch('')}
        />
        <select aria-label="Delivery status" value={filter} disabled={partial} onChange={(event) => setFilter(event.target.value as ReportStatusFilter)}>
          {REPORT_STATUS_FILTERS.map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </select>
        {retryable > 0 ? (
          <AppButton
            variant="primary"
            size="small"
            leftIcon={<RotateCcw size={15} aria-hidden="true" />}
            loading={retryingAll}
            disabled={retryingAll || retryingRecordIds.length > 0}
            onClick={onRetryAllFailed}
          >
            Retry failed ({formatCount(retryable)})
          </AppButton>
        ) : null}
        {partial ? (
          <span className="delivery-report-count" role="status">
            Reading {formatCount(report.summary.total)} records…
          </span>
        ) : (
          <span className="delivery-report-count">{formatCount(visible.length)} visible</span>
        )}
      </div>

      <div className="delivery-report-table-wrap" ref={boxRef} onScroll={onScroll} tabIndex={0} aria-label="Delivery records">
        <table className="delivery-report-table" aria-rowcount={visible.length + 1}>
          <thead>
            <tr aria-rowindex={1}>
              <th>Recipient</th>
              <th>Status</th>
              <th>Sender</th>
              <th>Subject</th>
              <th>Attempts</th>
              <th>Accepted / failed</th>
              <th>Error</th>
              <th>Action</th>
            </tr>
          </thead>
          <tbody>
            {rows.before > 0 ? (
              <tr className="delivery-report-spacer" aria-hidden="true" style={{ height: rows.before }}>
                <td colSpan={8} />
              </tr>
            ) : null}
            <ReportRows
              records={visible}
              start={rows.start}
              end={rows.end}
              expandedIds={expanded}
              retryingRecordIds={retryingRecordIds}
              retryingAll={retryingAll}
              onToggleTimeline={toggle}
              onRetryRecord={onRetryRecord}
            />
            {rows.after > 0 ? (
              <tr className="delivery-report-spacer" aria-hidden="true" style={{ height: rows.after }}>
                <td colSpan={8} />
              </tr>
            ) : null}
          </tbody>
        </table>
      </div>

      <div className="delivery-report-notes">
        {heldBack.map((note) => (
          <p key={note} className="delivery-report-held-back">
            {note}
          </p>
        ))}
        {retryMessage !== '' ? (
          <p className="delivery-report-retry-message" role="status">
            {retryMessage}
          </p>
        ) : null}
        <p>
          “{acceptedLabelOf(records)}” means the provider accepted the message for delivery. It does not yet confirm inbox placement or recipient opening.
        </p>
      </div>
    </>
  );
}

function OpenDialog({ campaign, report, reading, preview, onClose, ...rest }: OpenProps) {
  const [notice, showNotice, clearNotice] = useTimedNotice<ExportNoticeValue>(NOTICE_MS);
  const trackDownload = useDownloadWaits();
  // The exports being written: a second press of the same button waits for the first.
  const [exporting, setExporting] = useState<ReadonlySet<ExportKind>>(() => new Set());
  const open = useRef(true);
  useEffect(
    () => () => {
      open.current = false;
    },
    [],
  );

  const exportAs = async (kind: ExportKind) => {
    if (!report) {
      showNotice(missingReportNotice(kind));
      return;
    }
    setExporting((now) => new Set(now).add(kind));
    try {
      const file = await deliveryExportFile(kind, campaign, report, new Date(), kind === 'json' ? jsonRecordChunks(campaign.id, report) : undefined);
      // The notice waits for the shell to say where the file went, or why it was not saved.
      if (open.current) trackDownload(downloadFile(file.blob, file.fileName, file.mimeType, RELEASE_DOWNLOAD_MS, (end) => showNotice(downloadEndNotice(kind, end))));
      else downloadFile(file.blob, file.fileName, file.mimeType, RELEASE_DOWNLOAD_MS);
    } catch (error) {
      if (open.current) showNotice(failedNotice(kind, error));
    } finally {
      if (open.current)
        setExporting((now) => {
          const next = new Set(now);
          next.delete(kind);
          return next;
        });
    }
  };

  return (
    <ModalBackdrop onClose={onClose}>
      <div className="delivery-report-modal" role="dialog" aria-modal="true" aria-labelledby="delivery-report-title">
        <header className="delivery-report-header">
          <div>
            <span className="panel-kicker">Campaign delivery history</span>
            <h2 id="delivery-report-title">{campaign.name}</h2>
            <p>
              {headerProviderLabel(report?.records ?? [])} acceptance records for {campaign.contactList}.
            </p>
          </div>
          <div className="delivery-report-header-actions">
            {report ? (
              <>
                <AppButton variant="secondary" size="small" title="Export delivery report as CSV" leftIcon={<Download size={15} aria-hidden="true" />} loading={exporting.has('csv')} disabled={exporting.has('csv')} onClick={() => void exportAs('csv')}>
                  CSV
                </AppButton>
                <AppButton variant="secondary" size="small" title="Export full delivery report as JSON" leftIcon={<Download size={15} aria-hidden="true" />} loading={exporting.has('json')} disabled={exporting.has('json')} onClick={() => void exportAs('json')}>
                  JSON
                </AppButton>
              </>
            ) : null}
            <button type="button" className="modal-close-button" aria-label="Close delivery report" onClick={onClose}>
              <X size={18} aria-hidden="true" />
            </button>
          </div>
        </header>

        {report ? (
          <ReportBody report={report} {...rest} />
        ) : reading && preview ? (
          <ReportBody report={{ campaignId: campaign.id, records: preview.records, summary: preview.summary, savedAt: preview.savedAt }} partial {...rest} />
        ) : reading ? (
          <ReadingReport />
        ) : (
          <div className="delivery-report-empty">
            <h3>No delivery report is stored</h3>
            <p>This campaign was completed before persistent delivery reporting was enabled, or it has not been sent yet.</p>
          </div>
        )}

        {report ? (
          <footer className="delivery-report-footer">
            <span>Saved {formatDateTime(report.savedAt)}</span>
            <AppButton variant="secondary" onClick={onClose}>
              Close report
            </AppButton>
          </footer>
        ) : null}
      </div>
      {notice ? <ExportNotice notice={notice} onDismiss={clearNotice} /> : null}
    </ModalBackdrop>
  );
}

// One campaign's stored delivery report, recipient by recipient. Open while a campaign is given;
// giving another campaign starts with a fresh search, filter, timelines and notice.
export function DeliveryReportDialog({
  campaign,
  report = null,
  retryingRecordIds = [],
  retryingAll = false,
  retryMessage = '',
  reading = false,
  preview = null,
  onClose,
  onRetryRecord,
  onRetryAllFailed,
}: DeliveryReportDialogProps) {
  if (!campaign) return null;
  return (
    <OpenDialog
      key={campaign.id}
      campaign={campaign}
      report={report}
      reading={reading}
      preview={preview}
      retryingRecordIds={retryingRecordIds}
      retryingAll={retryingAll}
      retryMessage={retryMessage}
      onClose={onClose}
      onRetryRecord={onRetryRecord}
      onRetryAllFailed={onRetryAllFailed}
    />
  );
}
