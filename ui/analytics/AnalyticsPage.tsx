import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { ArrowDownRight, ArrowRight, ArrowUpRight, ChartColumn, Download, FileText, RefreshCw, X } from 'lucide-react';
import { AppButton, SearchField } from '../kit';
import { useSenderAccountsStore } from '../senders';
import { useCampaignStore } from '../campaignDomain/campaignStore';
import { reportsForViews, useDeliveryReportsStore } from '../delivery/deliveryReportsStore';
import {
  type AnalyticsPeriod,
  analyticsPeriods,
  type AnalyticsSort,
  analyticsSorts,
  buildAnalyticsView,
  type AnalyticsView,
  type ComparisonFigure,
  periodLabel,
  visibleTables,
  type VisibleTables,
} from './analyticsFigures';
import { AnalyticsViewCache } from './analyticsViewCache';
import type { DeliveryReport } from '../delivery/deliveryTypes';
import {
  type AnalyticsTable,
  analyticsCsv,
  analyticsJsonReport,
  analyticsTables,
  analyticsTextReport,
  csvFileName,
  csvSavedMessage,
  exportFailedMessage,
  noticeTitle,
  REPORT_FAILURE_FALLBACK,
  reportDownloadedMessage,
  reportFile,
  saveAnalyticsCsv,
} from './analyticsExports';
import { downloadFile, notSavedText, useDownloadWaits } from '../platform/download';
import { AnalyticsTableView } from './AnalyticsTableView';
import { TrendChart } from './TrendChart';
import './analyticsPage.css';

const tableNames: Record<AnalyticsTable, string> = { campaigns: 'Campaigns', senders: 'Senders', providers: 'Providers' };

// Up to this many records the first figures are counted at once, before the page is shown.
const FIGURES_AT_ONCE = 5000;
const NO_TABLES: VisibleTables = { campaigns: [], senders: [], providers: [] };

function recordCount(reports: Readonly<Record<string, DeliveryReport>>): number {
  let count = 0;
  for (const id of Object.keys(reports)) count += reports[id].records.length;
  return count;
}

// The analytics of the stored delivery records for a chosen period. It writes to no store.
export function AnalyticsPage() {
  const campaigns = useCampaignStore((state) => state.campaigns);
  const accounts = useSenderAccountsStore((state) => state.accounts);
  const reports = useDeliveryReportsStore(reportsForViews);
  // The figures come from the records: every report is read for the page (without the messages)
  // while it is open.
  useEffect(() => useDeliveryReportsStore.getState().holdAllViews(), []);

  const [period, setPeriod] = useState<AnalyticsPeriod>('30d');
  const [search, setSearch] = useState('');
  const [table, setTable] = useState<AnalyticsTable>('campaigns');
  const [sort, setSort] = useState<AnalyticsSort>('activity');
  const [saving, setSaving] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  // Every figure is recomputed at the current time when the stores or the period change, and on
  // "Refresh".
  const [refreshes, setRefreshes] = useState(0);
  const savingNow = useRef(false);
  const trackDownload = useDownloadWaits();

  // The figures are computed in slices that yield to the page, each report's part kept while the
  // report is unchanged; the figures shown stay until the new ones are ready. A few records are
  // counted at once for the first figures.
  const cache = useRef<AnalyticsViewCache | null>(null);
  const [computed, setComputed] = useState<{ view: AnalyticsView; period: AnalyticsPeriod } | null>(() =>
    recordCount(reports) <= FIGURES_AT_ONCE ? { view: buildAnalyticsView(campaigns, accounts, reports, period, Date.now()), period } : null,
  );
  useEffect(() => {
    let stopped = false;
    cache.current ??= new AnalyticsViewCache();
    void cache.current.view(campaigns, accounts, reports, period, Date.now(), { cancelled: () => stopped }).then((next) => {
      if (next && !stopped) setComputed({ view: next, period });
    });
    return () => {
      stopped = true;
    };
    // `refreshes` only asks for a new computation.
  }, [campaigns, accounts, reports, period, refreshes]);
  const view = computed?.period === period ? computed.view : null;
  const tables = useMemo(() => (view ? visibleTables(view, search, sort) : NO_TABLES), [view, search, sort]);
  const rowsInView = tables[table].length;

  const exportCsv = useCallback(async () => {
    if (savingNow.current) return;
    savingNow.current = true;
    setSaving(true);
    const generated = new Date();
    try {
      const path = await saveAnalyticsCsv(analyticsCsv(table, view?.periodLabel ?? periodLabel(period), tables, generated), csvFileName(table, generated));
      setNotice(path === null ? 'Export cancelled.' : csvSavedMessage(rowsInView, table, path));
    } catch (error) {
      setNotice(exportFailedMessage(error));
    } finally {
      savingNow.current = false;
      setSaving(false);
    }
  }, [rowsInView, table, tables, view?.periodLabel]);

  const downloadText = (extension: 'txt' | 'json') => {
    setMenuOpen(false);
    if (!view) return;
    try {
      const generated = new Date();
      const content = extension === 'txt' ? analyticsTextReport(view, tables, generated) : analyticsJsonReport(view, tables, generated);
      const file = reportFile(view.periodLabel, extension, generated);
      // Said once the shell reports where the file went, or why it was not saved.
      trackDownload(
        downloadFile(content, file.name, file.type, undefined, (end) =>
          setNotice(end.type === 'finished' ? reportDownloadedMessage(extension === 'txt' ? 'TXT' : 'JSON') : exportFailedMessage(new Error(notSavedText(end)))),
        ),
      );
    } catch (error) {
      setNotice(exportFailedMessage(error, REPORT_FAILURE_FALLBACK));
    }
  };

  return (
    <div className="analytics-dashboard">
      <header className="analytics-header">
        <div>
          <span className="eyebrow">Campaign intelligence</span>
          <h2>Analytics Dashboard</h2>
          <p>Review accepted deliveries, failures, bounces, replies, sender performance and provider trends using Velmora's local delivery records.</p>
        </div>
        <div className="analytics-header-actions">
          <select aria-label="Analytics period" value={period} onChange={(event) => setPeriod(event.target.value as AnalyticsPeriod)}>
            {analyticsPeriods.map((entry) => (
              <option key={entry.id} value={entry.id}>
                {entry.label}
              </option>
            ))}
          </select>
          <AppButton variant="secondary" leftIcon={<RefreshCw size={16} aria-hidden="true" />} onClick={() => setRefreshes((count) => count + 1)}>
            Refresh
          </AppButton>
          <AppButton
            variant="secondary"
            leftIcon={<Download size={16} aria-hidden="true" />}
            disabled={saving || rowsInView === 0}
            onClick={() => void exportCsv()}
          >
            {saving ? 'Saving…' : `Export ${tableNames[table]}`}
          </AppButton>
          <div className="analytics-report-menu">
            <AppButton leftIcon={<FileText size={16} aria-hidden="true" />} aria-expanded={menuOpen} aria-haspopup="menu" onClick={() => setMenuOpen((open) => !open)}>
              Full report
            </AppButton>
            {menuOpen ? (
              <div className="analytics-menu" role="menu">
                <button type="button" role="menuitem" onClick={() => downloadText('txt')}>
                  <strong>Download TXT</strong>
                  <small>Readable performance summary</small>
                </button>
                <button type="button" role="menuitem" onClick={() => downloadText('json')}>
                  <strong>Download JSON</strong>
                  <small>Structured analytics snapshot</small>
                </button>
              </div>
            ) : null}
          </div>
        </div>
      </header>

      {notice !== null ? <ExportNoticeBox message={notice} onDismiss={() => setNotice(null)} /> : null}

      {view ? (
        <Figures view={view} table={table} tables={tables} sort={sort} search={search} onSort={setSort} onTable={setTable} onSearch={setSearch} />
      ) : (
        <p className="analytics-computing" role="status">
          Computing the figures…
        </p>
      )}
    </div>
  );
}

interface FiguresProps {
  view: AnalyticsView;
  table: AnalyticsTable;
  tables: VisibleTables;
  sort: AnalyticsSort;
  search: string;
  onSort: (sort: AnalyticsSort) => void;
  onTable: (table: AnalyticsTable) => void;
  onSearch: (search: string) => void;
}

function Figures({ view, table, tables, sort, search, onSort, onTable, onSearch }: FiguresProps) {
  const { summary, comparison, highlights: best } = view;
  const noRecords = summary.recipients === 0;
  return (
    <>

      <section className={view.unconfirmed > 0 ? 'analytics-metric-grid has-unconfirmed' : 'analytics-metric-grid'} aria-label="Headline figures">
        <Metric label="Campaigns" value={summary.campaigns} note="Across selected period" />
        <Metric label="Recipients" value={summary.recipients} note="Delivery records tracked" />
        <Metric label="Accepted" value={summary.accepted} note={`${summary.acceptanceRate}% acceptance rate`} />
        <Metric label="Replies" value={summary.replied} note={`${summary.replyRate}% reply rate`} />
        <Metric label="Bounces" value={summary.bounced} note={`${summary.bounceRate}% bounce rate`} />
        <Metric label="Failures" value={summary.failed} note={`${summary.skipped} skipped or cancelled`} />
        {view.unconfirmed > 0 ? <Metric label="May have been delivered" value={view.unconfirmed} note="Handed over, never confirmed" /> : null}
      </section>

      <section className="analytics-panel analytics-comparison" aria-label="Period comparison">
        <div className="analytics-panel-heading">
          <h3>Period comparison</h3>
          <span>{comparison.available ? comparison.label : 'Comparison unavailable'}</span>
        </div>
        <div className="analytics-comparison-grid">
          <ComparisonTile label="Recipients" figure={comparison.recipients} available={comparison.available} />
          <ComparisonTile label="Accepted" figure={comparison.accepted} available={comparison.available} />
          <ComparisonTile label="Replies" figure={comparison.replied} available={comparison.available} />
          <ComparisonTile label="Bounces" figure={comparison.bounced} available={comparison.available} inverse />
        </div>
      </section>

      <section className="analytics-highlights" aria-label="Highlights">
        <Highlight
          label="Strongest campaign"
          title={best.campaign ? best.campaign.campaignName : 'No campaign data'}
          note={best.campaign ? `${best.campaign.acceptanceRate}% acceptance` : 'Run a campaign to create insight'}
        />
        <Highlight
          label="Strongest sender"
          title={best.sender ? best.sender.email : 'No sender data'}
          note={best.sender ? `${best.sender.acceptanceRate}% acceptance` : 'No sender activity in this period'}
        />
        <Highlight
          label="Provider attention"
          title={best.provider ? best.provider.providerLabel : 'No provider risk'}
          note={best.provider ? `${best.provider.failed} ${best.provider.failed === 1 ? 'failure' : 'failures'}` : 'No provider failures recorded'}
        />
      </section>

      <div className="analytics-chart-row">
        <section className="analytics-panel analytics-chart-panel">
          <div className="analytics-panel-heading">
            <div>
              <span className="panel-kicker">Delivery trend</span>
              <h3>Daily activity</h3>
            </div>
            <div className="analytics-legend">
              <span className="is-accepted">Accepted</span>
              <span className="is-failed">Failed</span>
              <span className="is-replied">Replied</span>
            </div>
          </div>
          <TrendChart days={view.trend} empty={noRecords} />
        </section>
        <section className="analytics-panel analytics-rates">
          <span className="panel-kicker">Quality signals</span>
          <h3>Performance rates</h3>
          <Rate label="Provider acceptance" value={summary.acceptanceRate} note={`${summary.accepted} accepted`} />
          <Rate label="Reply rate" value={summary.replyRate} note={`${summary.replied} replies`} />
          <Rate label="Bounce rate" value={summary.bounceRate} note={`${summary.bounced} bounces`} inverse />
          <div className="analytics-rates-note">
            <ChartColumn size={16} aria-hidden="true" />
            <div>
              <strong>Local, auditable metrics</strong>
              <p>These figures use provider acceptance, bounce and reply events. Opens and clicks are not estimated.</p>
            </div>
          </div>
        </section>
      </div>

      <section className="analytics-panel analytics-table-panel">
        <div className="analytics-table-toolbar">
          <label className="analytics-sort">
            <span>Sort by</span>
            <select value={sort} onChange={(event) => onSort(event.target.value as AnalyticsSort)}>
              {analyticsSorts.map((entry) => (
                <option key={entry.id} value={entry.id}>
                  {entry.label}
                </option>
              ))}
            </select>
          </label>
          <div className="analytics-tabs" role="tablist" aria-label="Analytics tables">
            {analyticsTables.map((entry) => (
              <button
                key={entry.id}
                type="button"
                role="tab"
                aria-selected={table === entry.id}
                className={table === entry.id ? 'active' : ''}
                onClick={() => onTable(entry.id)}
              >
                {entry.label}
              </button>
            ))}
          </div>
          <SearchField
            placeholder="Search analytics"
            aria-label="Search analytics"
            value={search}
            onChange={(event) => onSearch(event.target.value)}
            onClear={() => onSearch('')}
          />
        </div>
        <AnalyticsTableView table={table} tables={tables} />
      </section>
    </>
  );
}

function Metric({ label, value, note }: { label: string; value: number; note: string }) {
  return (
    <div className="analytics-metric">
      <span>{label}</span>
      <strong>{value.toLocaleString()}</strong>
      <small>{note}</small>
    </div>
  );
}

function ComparisonTile({ label, figure, available, inverse = false }: { label: string; figure: ComparisonFigure; available: boolean; inverse?: boolean }) {
  // A rise in bounces shows in the warning colour.
  const shown = inverse ? (figure.direction === 'up' ? 'down' : figure.direction === 'down' ? 'up' : 'flat') : figure.direction;
  const Arrow = figure.direction === 'up' ? ArrowUpRight : figure.direction === 'down' ? ArrowDownRight : ArrowRight;
  return (
    <div className="analytics-comparison-tile" role="group" aria-label={label}>
      <span>{label}</span>
      <strong>{available ? figure.current.toLocaleString() : '—'}</strong>
      <span className={`analytics-comparison-direction is-${shown}`}>
        <Arrow size={14} aria-hidden="true" />
        {Math.abs(figure.delta)}%
      </span>
      <small>{available ? `${figure.previous.toLocaleString()} previously` : 'Choose 7, 30, or 90 days'}</small>
    </div>
  );
}

function Highlight({ label, title, note }: { label: string; title: string; note: string }) {
  return (
    <div className="analytics-highlight" role="group" aria-label={label}>
      <span>{label}</span>
      <strong>{title}</strong>
      <small>{note}</small>
    </div>
  );
}

function Rate({ label, value, note, inverse = false }: { label: string; value: number; note: string; inverse?: boolean }) {
  return (
    <div className="analytics-rate" role="group" aria-label={label}>
      <div>
        <span>{label}</span>
        <strong>{value}%</strong>
      </div>
      <div className={inverse ? 'analytics-rate-bar is-inverse' : 'analytics-rate-bar'}>
        <span style={{ width: `${value}%` }} />
      </div>
      <small>{note}</small>
    </div>
  );
}

function ExportNoticeBox({ message, onDismiss }: { message: string; onDismiss: () => void }) {
  const failed = message.startsWith('Export failed');
  return (
    <div
      className={`analytics-export-toast ${failed ? 'is-error' : 'is-success'}`}
      role={failed ? 'alert' : 'status'}
      aria-live={failed ? 'assertive' : 'polite'}
    >
      <div>
        <strong>{noticeTitle(message)}</strong>
        <p>{message}</p>
      </div>
      <button type="button" className="icon-button" aria-label="Dismiss export message" onClick={onDismiss}>
        <X size={16} aria-hidden="true" />
      </button>
    </div>
  );
}
