import type { ReactNode } from 'react';
import type { VisibleTables } from './analyticsFigures';
import type { AnalyticsTable } from './analyticsExports';

function savedLabel(savedAt: string | null): string {
  if (savedAt === null) return 'No report';
  const time = Date.parse(savedAt);
  if (Number.isNaN(time)) return 'No report';
  return new Date(time).toLocaleString('en-IN', { day: '2-digit', month: 'short', year: 'numeric', hour: '2-digit', minute: '2-digit' });
}

function Table({ head, rows }: { head: string[]; rows: ReactNode[][] }) {
  if (rows.length === 0) {
    return (
      <div className="analytics-table-empty">
        <strong>No analytics records found</strong>
        <p>Run campaigns or change the selected period.</p>
      </div>
    );
  }
  return (
    <div className="analytics-table-scroll">
      <table className="analytics-table">
        <thead>
          <tr>
            {head.map((cell) => (
              <th key={cell} scope="col">
                {cell}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((cells, index) => (
            <tr key={index}>
              {cells.map((cell, column) => (
                <td key={column}>{cell}</td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function Pair({ main, sub }: { main: string; sub: string }) {
  return (
    <span className="analytics-cell-pair">
      <strong>{main}</strong>
      <small>{sub}</small>
    </span>
  );
}

export function AnalyticsTableView({ table, tables }: { table: AnalyticsTable; tables: VisibleTables }) {
  if (table === 'campaigns') {
    return (
      <Table
        head={['Campaign', 'Status', 'Sender', 'Recipients', 'Accepted', 'Failed', 'Bounced', 'Replied', 'Acceptance', 'Updated']}
        rows={tables.campaigns.map((row) => [
          <Pair key="c" main={row.campaignName} sub={`${row.processed} processed`} />,
          <span key="s" className={`analytics-status analytics-status-${row.status}`}>
            {row.status}
          </span>,
          <Pair key="p" main={row.senderName || 'Sender'} sub={row.senderEmail} />,
          row.recipients,
          row.accepted,
          row.failed,
          row.bounced,
          row.replied,
          `${row.acceptanceRate}%`,
          savedLabel(row.savedAt),
        ])}
      />
    );
  }
  if (table === 'senders') {
    return (
      <Table
        head={['Sender', 'Provider', 'Attempts', 'Accepted', 'Failed', 'Bounced', 'Replied', 'Acceptance', 'Failure rate']}
        rows={tables.senders.map((row) => [
          <Pair key="s" main={row.name} sub={row.email} />,
          row.provider,
          row.attempts,
          row.accepted,
          row.failed,
          row.bounced,
          row.replied,
          `${row.acceptanceRate}%`,
          `${row.failureRate}%`,
        ])}
      />
    );
  }
  return (
    <Table
      head={['Provider', 'Attempts', 'Accepted', 'Failed', 'Bounced', 'Replied', 'Acceptance']}
      rows={tables.providers.map((row) => [
        <Pair key="p" main={row.providerLabel} sub={row.providerId} />,
        row.attempts,
        row.accepted,
        row.failed,
        row.bounced,
        row.replied,
        `${row.acceptanceRate}%`,
      ])}
    />
  );
}
