import { useEffect, useMemo, useState } from 'react';
import { History } from 'lucide-react';
import { AppButton, SearchField, useRowWindow } from '../../kit';
import type { DeliveryRecord, DeliveryReport } from '../../delivery/deliveryTypes';
import { outcomesOfSummary } from '../../delivery/outcomeCounts';
import { formatCount, formatDateTime } from '../report';
import { UNCONFIRMED_LABEL } from './cardFigures';
import { DetailTile } from './DetailTile';
import { RecipientTimelineDrawer } from './RecipientTimelineDrawer';
import {
  finalRecipientTime,
  NO_RECIPIENT_FILTERS,
  providerOptions,
  recipientSearchTexts,
  RECIPIENT_STATUS_FILTERS,
  recipientStatusLabel,
  recipientTiles,
  senderOptions,
  visibleRecipientRecords,
  type RecipientFilters,
  type RecipientStatusFilter,
} from './detailFigures';

// Every row has this height; a cell's line that does not fit is cut, its full text on hover.
const RECIPIENT_ROW_HEIGHT = 60;

function Line({ as: Tag, text }: { as: 'strong' | 'small'; text: string }) {
  return (
    <Tag className="campaign-recipient-line" title={text}>
      {text}
    </Tag>
  );
}

// `reading`: the report's records are still being read, and `report` holds its stored summary with
// only the first of them: those are shown, the figures are the summary's (with `unconfirmed`, the
// records in doubt, when known), and the search and the filters wait for the rest.
export function RecipientsTab({ report, reading = false, unconfirmed = null }: { report: DeliveryReport | null; reading?: boolean; unconfirmed?: number | null }) {
  const [filters, setFilters] = useState<RecipientFilters>(NO_RECIPIENT_FILTERS);
  const [openRecordId, setOpenRecordId] = useState<string | null>(null);
  const records = useMemo(() => report?.records ?? [], [report]);
  const visible = useMemo(() => visibleRecipientRecords(records, filters), [records, filters]);
  const senders = useMemo(() => senderOptions(records), [records]);
  const providers = useMemo(() => providerOptions(records), [records]);
  const tiles = useMemo(() => (reading && report ? outcomesOfSummary(report.summary, unconfirmed) : recipientTiles(records)), [reading, report, unconfirmed, records]);
  // The search texts are made ahead of the first keystroke, a slice at a time, once every record
  // is read.
  useEffect(() => {
    if (reading) return undefined;
    let stopped = false;
    void recipientSearchTexts.prepare(records, () => stopped);
    return () => {
      stopped = true;
    };
  }, [records, reading]);
  // Only the rows in view are in the page.
  const { boxRef, onScroll, window: rows } = useRowWindow({ count: visible.length, rowHeight: RECIPIENT_ROW_HEIGHT }, 8, filters);

  if (!report) {
    return (
      <div className="campaign-recipients-tab campaign-detail-empty">
        <h3>No recipient report is stored</h3>
        <p>Recipient-level delivery data will appear here after the campaign starts.</p>
      </div>
    );
  }

  const openRecord: DeliveryRecord | undefined = openRecordId === null ? undefined : records.find((record) => record.id === openRecordId);
  const set = (changes: Partial<RecipientFilters>) => setFilters((now) => ({ ...now, ...changes }));

  return (
    <div className="campaign-recipients-tab">
      <div className="campaign-detail-tiles">
        <DetailTile label="Recipients" value={formatCount(tiles.recipients)} />
        <DetailTile label="Accepted" value={formatCount(tiles.accepted)} tone="success" />
        <DetailTile label="Failed" value={formatCount(tiles.failed)} tone="danger" />
        {tiles.unconfirmed > 0 ? <DetailTile label={UNCONFIRMED_LABEL} value={formatCount(tiles.unconfirmed)} /> : null}
        <DetailTile label="Replied" value={formatCount(tiles.replied)} />
        <DetailTile label="Pending" value={formatCount(tiles.pending)} />
      </div>
      <div className="campaign-detail-toolbar">
        <SearchField
          value={filters.search}
          placeholder="Search recipient, sender or subject"
          aria-label="Search recipient, sender or subject"
          disabled={reading}
          onChange={(event) => set({ search: event.target.value })}
          onClear={() => set({ search: '' })}
        />
        <select aria-label="Recipient status" disabled={reading} value={filters.status} onChange={(event) => set({ status: event.target.value as RecipientStatusFilter })}>
          {RECIPIENT_STATUS_FILTERS.map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </select>
        <select aria-label="Sender" disabled={reading} value={filters.sender} onChange={(event) => set({ sender: event.target.value })}>
          <option value="all">All senders</option>
          {senders.map((sender) => (
            <option key={sender} value={sender}>
              {sender}
            </option>
          ))}
        </select>
        <select aria-label="Provider" disabled={reading} value={filters.provider} onChange={(event) => set({ provider: event.target.value })}>
          <option value="all">All providers</option>
          {providers.map((provider) => (
            <option key={provider} value={provider}>
              {provider}
            </option>
          ))}
        </select>
        {reading ? (
          <span className="campaign-detail-count" role="status">
            Reading {formatCount(report.summary.total)} records…
          </span>
        ) : (
          <span className="campaign-detail-count">{formatCount(visible.length)} visible</span>
        )}
      </div>
      {visible.length === 0 && !reading ? (
        <div className="campaign-detail-empty">
          <h3>No recipients found</h3>
          <p>Change or clear the current search and filters.</p>
          <AppButton variant="secondary" size="small" onClick={() => setFilters(NO_RECIPIENT_FILTERS)}>
            Clear filters
          </AppButton>
        </div>
      ) : (
        <div className="campaign-detail-table-wrap" ref={boxRef} onScroll={onScroll} tabIndex={0} aria-label="Recipients">
          <table className="campaign-recipients-table" aria-rowcount={visible.length + 1}>
            <thead>
              <tr aria-rowindex={1}>
                <th>Recipient</th>
                <th>Status</th>
                <th>Sender</th>
                <th>Provider</th>
                <th>Attempts</th>
                <th>Accepted / failed</th>
                <th>
                  <span className="visually-hidden">Timeline</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {rows.before > 0 ? (
                <tr className="campaign-recipient-spacer" aria-hidden="true" style={{ height: rows.before }}>
                  <td colSpan={7} />
                </tr>
              ) : null}
              {visible.slice(rows.start, rows.end).map((record, offset) => (
                <tr
                  key={record.id}
                  className="campaign-recipient-row"
                  aria-rowindex={rows.start + offset + 2}
                  style={{ height: RECIPIENT_ROW_HEIGHT }}
                  onClick={() => setOpenRecordId(record.id)}
                >
                  <td>
                    <Line as="strong" text={record.recipientName} />
                    <Line as="small" text={record.recipientEmail} />
                  </td>
                  <td>
                    <span className={`recipient-status recipient-status-${record.status}`}>{recipientStatusLabel(record)}</span>
                  </td>
                  <td>
                    <Line as="strong" text={record.senderName || '—'} />
                    <Line as="small" text={record.senderEmail || '—'} />
                  </td>
                  <td>
                    <Line as="strong" text={record.providerLabel || 'Provider'} />
                    <Line as="small" text={(record.providerTransport || '').toUpperCase()} />
                  </td>
                  <td>
                    {record.attempts} / {record.maxAttempts}
                  </td>
                  <td>{formatDateTime(finalRecipientTime(record))}</td>
                  <td>
                    <button
                      type="button"
                      className="icon-button campaign-recipient-timeline-button"
                      aria-label={`Open timeline for ${record.recipientEmail}`}
                      onClick={(event) => {
                        event.stopPropagation();
                        setOpenRecordId(record.id);
                      }}
                    >
                      <History size={16} aria-hidden="true" />
                    </button>
                  </td>
                </tr>
              ))}
              {rows.after > 0 ? (
                <tr className="campaign-recipient-spacer" aria-hidden="true" style={{ height: rows.after }}>
                  <td colSpan={7} />
                </tr>
              ) : null}
            </tbody>
          </table>
        </div>
      )}
      {openRecord ? <RecipientTimelineDrawer record={openRecord} onClose={() => setOpenRecordId(null)} /> : null}
    </div>
  );
}
