import { afterEach, describe, expect, it, vi } from 'vitest';
import { buildAnalyticsView, visibleTables } from './analyticsFigures';
import {
  analyticsCsv,
  analyticsJsonReport,
  analyticsTextReport,
  csvFileName,
  csvSavedMessage,
  exportFailedMessage,
  noticeTitle,
  reportFile,
  reportSlug,
  saveAnalyticsCsv,
} from './analyticsExports';
import { account, campaign, delivery, NOW, report, reportsOf } from '../testing/analyticsData';
import { readWithPythonCsv } from '../testing/pythonCsv';

function view(query = '') {
  const campaigns = [campaign('c1', { name: 'Say "hi"', senderName: '=HYPERLINK("x")', senderEmail: 'sales@example.com' }), campaign('c2', { name: 'Quiet' })];
  const reports = reportsOf(
    report('c1', [delivery('c1', 'sent', 1), delivery('c1', 'replied', 1), delivery('c1', 'failed', 1)], '2026-06-14T12:00:00.000Z'),
  );
  const built = buildAnalyticsView(campaigns, [account({ name: 'Sales', email: 'sales@example.com' })], reports, '30d', NOW);
  return { built, tables: visibleTables(built, query, 'activity') };
}

describe('analytics CSV', () => {
  it('writes the heading lines, the columns and the rows with CR LF and a byte-order mark', () => {
    const { built, tables } = view();
    const csv = analyticsCsv('campaigns', built.periodLabel, tables, new Date('2026-06-15T12:00:00.000Z'));
    expect(Array.from(new TextEncoder().encode(csv).subarray(0, 3))).toEqual([0xef, 0xbb, 0xbf]);
    expect(csv.slice(1).split('\r\n')).toEqual([
      '"Velmora Analytics Export"',
      '"Report","campaigns"',
      '"Period","Last 30 days"',
      '"Generated","2026-06-15T12:00:00.000Z"',
      '',
      '"Campaign","Status","Sender","Sender Email","Recipients","Processed","Accepted","Failed","Bounced","Replied","Acceptance Rate","Last Saved"',
      `"Say ""hi""","active","'=HYPERLINK(""x"")","sales@example.com","3","3","2","1","0","1","67%","2026-06-14T12:00:00.000Z"`,
    ]);
    expect(csv.endsWith('\r\n')).toBe(false);
  });

  it('writes the sender and provider tables with their own columns', () => {
    const { built, tables } = view();
    const senders = analyticsCsv('senders', built.periodLabel, tables, new Date(NOW)).split('\r\n');
    expect(senders.slice(5)).toEqual([
      '"Sender","Email","Provider","Attempts","Accepted","Failed","Bounced","Replied","Acceptance Rate","Failure Rate"',
      '"Sales","sales@example.com","smtp","3","2","1","0","1","67%","33%"',
    ]);
    const providers = analyticsCsv('providers', built.periodLabel, tables, new Date(NOW)).split('\r\n');
    expect(providers.slice(5)).toEqual([
      '"Provider","Provider ID","Attempts","Accepted","Failed","Bounced","Replied","Acceptance Rate"',
      '"Gmail SMTP","gmail","3","2","1","0","1","67%"',
    ]);
  });

  it('keeps a sender name with a carriage return in its cell when Python csv reads the file', () => {
    const campaigns = [campaign('c1', { senderName: "Bob\r=cmd|' /C calc'!A0" })];
    const built = buildAnalyticsView(campaigns, [], reportsOf(report('c1', [delivery('c1', 'sent', 1)], '2026-06-14T12:00:00.000Z')), '30d', NOW);
    const rows = readWithPythonCsv(analyticsCsv('campaigns', built.periodLabel, visibleTables(built, '', 'activity'), new Date(NOW)));
    expect(rows).toHaveLength(7);
    expect(rows[6][2]).toBe("Bob\r'=cmd|' /C calc'!A0");
    expect(rows.map((row) => row.length)).toEqual([1, 2, 2, 2, 0, 12, 12]);
  });

  it('names the file after the table and the local time', () => {
    expect(csvFileName('senders', new Date(2026, 0, 5, 7, 8, 9))).toBe('velmora-analytics-senders-2026-01-05-07-08-09.csv');
  });
});

describe('messages', () => {
  it.each<[string, string]>([
    ['Export failed: disk full', 'Analytics export failed'],
    ['Export cancelled.', 'Export cancelled'],
    ['1 campaigns row exported successfully to /tmp/a.csv.', 'Analytics exported'],
    ['TXT analytics report downloaded to your Downloads folder.', 'Analytics exported'],
  ])('%j is titled %j', (message, title) => {
    expect(noticeTitle(message)).toBe(title);
  });

  it('counts rows in the singular and plural', () => {
    expect(csvSavedMessage(1, 'campaigns', '/tmp/a.csv')).toBe('1 campaigns row exported successfully to /tmp/a.csv.');
    expect(csvSavedMessage(0, 'senders', '/x')).toBe('0 senders rows exported successfully to /x.');
  });

  it('puts the error text or the fallback after "Export failed: "', () => {
    expect(exportFailedMessage(new Error('Could not save the analytics report: denied'))).toBe('Export failed: Could not save the analytics report: denied');
    expect(exportFailedMessage(new Error(''), 'fallback')).toBe('Export failed: fallback');
  });
});

describe('the native save', () => {
  afterEach(() => {
    delete window.webkit;
  });

  function answer(value: unknown, fail = false) {
    const calls: unknown[] = [];
    window.webkit = {
      messageHandlers: {
        velmora: {
          postMessage: async (message: unknown) => {
            calls.push(message);
            if (fail) throw new Error('Could not save the analytics report: Permission denied');
            return value;
          },
        },
      },
    };
    return calls;
  }

  it('passes the content and the proposed name, and returns the path or null', async () => {
    const calls = answer('/home/u/a.csv');
    await expect(saveAnalyticsCsv('x', 'name.csv')).resolves.toBe('/home/u/a.csv');
    expect(calls).toEqual([{ cmd: 'save_analytics_csv', args: { content: 'x', suggestedFileName: 'name.csv' } }]);
    answer(null);
    await expect(saveAnalyticsCsv('x', 'name.csv')).resolves.toBeNull();
  });

  it('rejects with the command error text, and on an answer of the wrong kind', async () => {
    answer(null, true);
    await expect(saveAnalyticsCsv('x', 'n')).rejects.toThrow('Could not save the analytics report: Permission denied');
    answer({ path: '/x' });
    await expect(saveAnalyticsCsv('x', 'n')).rejects.toThrow();
  });
});

describe('reports', () => {
  it('writes the text report section by section, over the searched rows', () => {
    vi.spyOn(Date.prototype, 'toLocaleString').mockReturnValue('15/6/2026, 5:30:00 pm');
    const { built, tables } = view('quiet');
    const text = analyticsTextReport(built, tables, new Date(NOW));
    vi.restoreAllMocks();
    const lines = text.split('\n');
    expect(lines.slice(0, 6)).toEqual(['Velmora Analytics Report', '='.repeat(24), '', 'Generated: 15/6/2026, 5:30:00 pm', 'Period: Last 30 days', '']);
    expect(text).toContain('Performance summary\n-------------------\nCampaigns: 1\nRecipients: 3\nAccepted: 2\nFailed: 1\nReplies: 1\n');
    expect(text).toContain('Strongest campaign: No campaign data');
    expect(text).toContain('Campaign breakdown\n------------------\nNo campaign rows in the selected period.\n');
    expect(text.endsWith('Important\n---------\nProvider acceptance is not the same as confirmed inbox placement, opening, or conversion.')).toBe(true);
  });

  it('lists each row with its figures and names the weakest provider', () => {
    const { built, tables } = view();
    const text = analyticsTextReport(built, tables, new Date(NOW));
    expect(text).toContain('Acceptance rate: 67%\nBounce rate: 0%\nReply rate: 50%\n');
    expect(text).toContain('Strongest campaign: Say "hi" (67% acceptance)');
    expect(text).toContain('Strongest sender: sales@example.com (67% acceptance)');
    expect(text).toContain('Provider requiring attention: Gmail SMTP (1 failure)');
    expect(text).toContain('1. Say "hi"\n   Processed: 3\n   Accepted: 2\n   Failed: 1\n   Replies: 1\n   Acceptance rate: 67%\n\n');
    expect(text).toContain('Sender breakdown\n----------------\n1. sales@example.com\n   Attempts: 3\n');
  });

  it('writes the JSON report with its fields in order', () => {
    const { built, tables } = view();
    const json = analyticsJsonReport(built, tables, new Date(NOW));
    const parsed = JSON.parse(json);
    expect(Object.keys(parsed)).toEqual(['reportType', 'schemaVersion', 'generatedAt', 'periodLabel', 'summary', 'campaigns', 'senders', 'providers', 'trend', 'disclaimer']);
    expect(parsed).toMatchObject({ reportType: 'velmora-analytics-report', schemaVersion: 1, periodLabel: 'Last 30 days', disclaimer: 'Provider acceptance is not the same as confirmed inbox placement.' });
    expect(parsed.trend).toHaveLength(30);
    expect(json).toContain('\n  "reportType"');
  });

  it.each<[string, string]>([
    ['Last 30 days', 'velmora-last-30-days'],
    ['  All   time!! ', 'velmora-all-time'],
    ['a -- b', 'velmora-a-b'],
    ['!!!', 'velmora-analytics'],
  ])('slugs %j as %j', (label, slug) => {
    expect(reportSlug(label)).toBe(slug);
  });

  it('names report files with the UTC stamp', () => {
    expect(reportFile('Last 7 days', 'txt', new Date('2026-06-15T12:34:56.789Z'))).toEqual({
      name: 'velmora-last-7-days-2026-06-15T12-34-56.txt',
      type: 'text/plain;charset=utf-8',
    });
    expect(reportFile('All time', 'json', new Date('2026-06-15T12:34:56.789Z')).type).toBe('application/json;charset=utf-8');
  });
});
