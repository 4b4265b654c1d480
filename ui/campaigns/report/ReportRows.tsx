import { Fragment } from 'react';
import { AppButton } from '../../kit';
import type { DeliveryAttempt, DeliveryRecord } from '../../delivery/deliveryTypes';
import { OutcomeIcon } from './DeliveryStatusIcon';
import { canRetryDeliberately, deliveryStatusLabel, errorCellOf, isAccepted, isFailedClass, retryHoldOf } from '../../delivery/reportFigures';
import { formatAttemptDuration, formatDateTime } from './reportFormat';

// Every row of the table has this height (its cells truncate what does not fit, with the full
// text on hover); an opened timeline adds its own, by its number of attempts.
export const REPORT_ROW_HEIGHT = 72;
const TIMELINE_HEAD_HEIGHT = 64;
const TIMELINE_ATTEMPT_HEIGHT = 84;

export function timelineHeight(record: DeliveryRecord): number {
  return TIMELINE_HEAD_HEIGHT + TIMELINE_ATTEMPT_HEIGHT * (record.attemptHistory?.length ?? 0);
}

export interface ReportRowsProps {
  records: readonly DeliveryRecord[];
  // The rows start..end-1 of `records` are put in the page.
  start: number;
  end: number;
  expandedIds: ReadonlySet<string>;
  retryingRecordIds: readonly string[];
  retryingAll: boolean;
  onToggleTimeline: (recordId: string) => void;
  onRetryRecord: (record: DeliveryRecord) => void;
}

function AttemptEntry({ attempt }: { attempt: DeliveryAttempt }) {
  const outcome = attempt.status === 'accepted' ? 'good' : attempt.status === 'failed' ? 'bad' : 'waiting';
  const duration = formatAttemptDuration(attempt.durationMs);
  return (
    <li className={`delivery-attempt delivery-attempt-${attempt.status}`}>
      <span className="delivery-attempt-marker">
        <OutcomeIcon outcome={outcome} />
      </span>
      <div>
        <strong>
          Attempt {attempt.sequence} <span>{attempt.status}</span>
        </strong>
        <p>
          {attempt.senderName || attempt.providerLabel} · {attempt.senderEmail || attempt.providerLabel}
        </p>
        <p>
          {attempt.providerLabel} · {formatDateTime(attempt.startedAt)}
          {duration ? ` · ${duration}` : ''}
        </p>
        {attempt.errorMessage ? (
          <p className="delivery-attempt-error">
            {attempt.errorType || 'provider'}: {attempt.errorMessage}
          </p>
        ) : null}
      </div>
    </li>
  );
}

function ErrorCell({ record }: { record: DeliveryRecord }) {
  const cell = errorCellOf(record);
  if (cell.kind === 'none') return <>—</>;
  return (
    <div className={`delivery-error-cell is-${cell.kind}`}>
      <Line as="strong" text={cell.title} />
      <Line text={cell.detail} />
      {cell.preview ? <Line as="small" text={cell.preview} /> : null}
    </div>
  );
}

// A line of a cell: cut with an ellipsis when it does not fit, its whole text shown on hover.
function Line({ as: Tag = 'span', text }: { as?: 'strong' | 'small' | 'span'; text: string }) {
  return (
    <Tag className="delivery-cell-line" title={text}>
      {text}
    </Tag>
  );
}

export function ReportRows({ records, start, end, expandedIds, retryingRecordIds, retryingAll, onToggleTimeline, onRetryRecord }: ReportRowsProps) {
  return (
    <>
      {records.slice(start, end).map((record, offset) => {
        const index = start + offset;
        const history = record.attemptHistory ?? [];
        const retrying = retryingRecordIds.includes(record.id);
        const retryable = canRetryDeliberately(record);
        const hold = record.status === 'failed' ? retryHoldOf(record) : null;
        const outcome = isAccepted(record.status) ? 'good' : isFailedClass(record.status) ? 'bad' : 'waiting';
        const actions = [];
        if (history.length > 0) {
          actions.push(
            <AppButton key="timeline" variant="ghost" size="small" aria-expanded={expandedIds.has(record.id)} onClick={() => onToggleTimeline(record.id)}>
              Timeline
            </AppButton>,
          );
        }
        if (retryable) {
          actions.push(
            <AppButton
              key="retry"
              variant="secondary"
              size="small"
              loading={retrying}
              disabled={retrying || retryingAll}
              title={hold === 'unconfirmed' ? 'The message may already have been delivered: retry only if you are sure it was not.' : undefined}
              onClick={() => onRetryRecord(record)}
            >
              Retry
            </AppButton>,
          );
        }
        if (hold === 'unconfirmed') {
          actions.push(
            <span key="unconfirmed" className="delivery-retry-hold">
              May have been delivered
            </span>,
          );
        }
        if (hold === 'permanent-recipient') {
          actions.push(
            <span key="permanent" className="delivery-retry-hold">
              Address refused
            </span>,
          );
        }
        if (hold === 'permanent-content') {
          actions.push(
            <span key="content" className="delivery-retry-hold">
              Content refused
            </span>,
          );
        }
        if (record.lastError?.type === 'authentication') {
          actions.push(
            <span key="reverify" className="delivery-reverify">
              Reverify sender
            </span>,
          );
        }
        return (
          <Fragment key={record.id}>
            <tr aria-rowindex={index + 2} style={{ height: REPORT_ROW_HEIGHT }}>
              <td>
                <Line as="strong" text={record.recipientName} />
                <Line as="small" text={record.recipientEmail} />
              </td>
              <td>
                <span className={`delivery-status delivery-status-${record.status}`}>
                  <OutcomeIcon outcome={outcome} />
                  {deliveryStatusLabel(record)}
                </span>
              </td>
              <td>
                <Line as="strong" text={record.senderName || record.providerLabel || 'Sender'} />
                <Line as="small" text={record.senderEmail || record.providerLabel || '—'} />
              </td>
              <td>
                <Line text={record.renderedSubject || '—'} />
              </td>
              <td>
                {record.attempts} / {record.maxAttempts}
              </td>
              <td>{formatDateTime(record.sentAt || record.failedAt)}</td>
              <td>
                <ErrorCell record={record} />
              </td>
              <td>
                <div className="delivery-row-actions">{actions.length > 0 ? actions : '—'}</div>
              </td>
            </tr>
            {expandedIds.has(record.id) && history.length > 0 ? (
              <tr className="delivery-timeline-row" style={{ height: timelineHeight(record) }}>
                <td colSpan={8}>
                  <div className="delivery-timeline">
                    <strong>Delivery attempt history</strong>
                    <span>
                      {history.length} {history.length === 1 ? 'attempt' : 'attempts'}
                    </span>
                    <ol>
                      {history.map((attempt) => (
                        <AttemptEntry key={attempt.id} attempt={attempt} />
                      ))}
                    </ol>
                  </div>
                </td>
              </tr>
            ) : null}
          </Fragment>
        );
      })}
    </>
  );
}
