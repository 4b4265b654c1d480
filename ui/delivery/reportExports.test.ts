import { describe, expect, it } from 'vitest';
import { csvCell, csvText, neutralizeFormula } from './csvText';
import { readWithPythonCsv } from '../testing/pythonCsv';
import { fileTimeStamp } from '../platform/download';
import { deliveryCsvFile, deliveryExportFile, deliveryJsonFile, deliveryReportCsv, deliveryReportJson, deliverySlug } from './reportExports';
import { attempt } from '../testing/campaignReports';
import { campaign, record, reportOf } from '../testing/campaignReports';

describe('file names', () => {
  it.each([
    ['  Q3 / Launch  Plan ', 'q3-launch-plan'],
    ['Ünïcode—Sale!', 'ncodesale'],
    ['Привет мир', 'campaign'],
    ['a - - b__c', 'a-b__c'],
    ['', 'campaign'],
  ])('%j gives the slug %j', (name, slug) => {
    expect(deliverySlug(name)).toBe(slug);
  });

  it('stamps with the UTC time to the second, ":" and "." replaced', () => {
    expect(fileTimeStamp(new Date('2025-03-01T10:05:09.123Z'))).toBe('2025-03-01T10-05-09');
    const now = new Date('2025-03-01T10:05:09.123Z');
    const report = reportOf([]);
    expect(deliveryCsvFile(campaign({ name: 'Q3 / Launch Plan' }), report, now)).toMatchObject({
      fileName: 'q3-launch-plan-delivery-2025-03-01T10-05-09.csv',
      mimeType: 'text/csv;charset=utf-8',
    });
    expect(deliveryJsonFile(campaign({ name: 'Q3 / Launch Plan' }), report, now)).toMatchObject({
      fileName: 'q3-launch-plan-delivery-2025-03-01T10-05-09.json',
      mimeType: 'application/json;charset=utf-8',
    });
  });
});

describe('CSV cells', () => {
  it.each<[string | number | null, string, string]>([
    ['plain', 'plain', '"plain"'],
    ['Lee, Ann', '"Lee, Ann"', '"Lee, Ann"'],
    ['say "hi"', '"say ""hi"""', '"say ""hi"""'],
    ['two\nlines', '"two\nlines"', '"two\nlines"'],
    ['carriage\ronly', '"carriage\ronly"', '"carriage\ronly"'],
    ["Bob\r=cmd|' /C calc'!A0", `"Bob\r'=cmd|' /C calc'!A0"`, `"Bob\r'=cmd|' /C calc'!A0"`],
    ['a\r\n+1\n-2\n@x\n\tt', `"a\r\n'+1\n'-2\n'@x\n'\tt"`, `"a\r\n'+1\n'-2\n'@x\n'\tt"`],
    ['=HYPERLINK("x")', '"\'=HYPERLINK(""x"")"', '"\'=HYPERLINK(""x"")"'],
    ['+1 555', "'+1 555", '"\'+1 555"'],
    ['-2+3', "'-2+3", '"\'-2+3"'],
    ['@SUM(A1)', "'@SUM(A1)", '"\'@SUM(A1)"'],
    ['\t=1+2', "'\t=1+2", '"\'\t=1+2"'],
    ['\r=1+2', `"'\r'=1+2"`, `"'\r'=1+2"`],
    ['a=b', 'a=b', '"a=b"'],
    [null, '', '""'],
    [12, '12', '"12"'],
    [-3, '-3', '"-3"'],
  ])('%j', (value, whenNeeded, quoted) => {
    expect(csvCell(value, 'when-needed')).toBe(whenNeeded);
    expect(csvCell(value, 'always')).toBe(quoted);
  });

  it('leaves empty and safe texts alone', () => {
    expect(neutralizeFormula('')).toBe('');
    expect(neutralizeFormula('2025-03-01T10:00:00.000Z')).toBe('2025-03-01T10:00:00.000Z');
  });

  // Whatever a cell holds, Python's csv reader gets the same rows and cells back, and no line of
  // any cell starts a formula.
  it.each(['when-needed', 'always'] as const)('round-trips through Python csv when quoting %s', (quoting) => {
    const hostile = ["Bob\r=cmd|' /C calc'!A0", 'x\n@SUM(A1)', 'a,"b"\r\n-1', '\r\n', '', 'plain', '\t\t'];
    const rows = [hostile, [...hostile].reverse()];
    const read = readWithPythonCsv(csvText(rows, quoting, '\r\n'));
    expect(read).toEqual(rows.map((row) => row.map(neutralizeFormula)));
    for (const cell of read.flat()) {
      for (const line of cell.split(/\r\n|\r|\n/)) expect(line).not.toMatch(/^[=+\-@\t]/);
    }
  });
});

describe('delivery report CSV', () => {
  const records = [
    record('c', 'ann@x.io', {
      recipientName: 'Lee, Ann',
      status: 'sent',
      providerLabel: 'Gmail SMTP',
      providerTransport: 'smtp',
      senderEmail: 'a@s.io',
      attempts: 1,
      sentAt: '2025-03-01T10:00:02.000Z',
    }),
    record('c', 'bob@x.io', {
      recipientName: 'Bob\rRoss',
      status: 'failed',
      attempts: 3,
      failedAt: '2025-03-01T10:00:03.000Z',
      lastError: { type: 'recipient', message: '550 "no such user"\nbye', occurredAt: '2025-03-01T10:00:03.000Z' },
    }),
    record('c', 'eve@x.io', { recipientName: '=cmd|calc', status: 'queued' }),
  ];
  const text = deliveryReportCsv(reportOf(records));
  const lines = text.split('\n');

  it('writes the header, one row per record in stored order, and no line end after the last row', () => {
    expect(lines[0]).toBe(
      'recipient_email,recipient_name,status,provider,transport,sender_email,attempts,max_attempts,sent_at,failed_at,bounced_at,replied_at,error_type,error_message',
    );
    expect(lines[1]).toBe('ann@x.io,"Lee, Ann",sent,Gmail SMTP,smtp,a@s.io,1,3,2025-03-01T10:00:02.000Z,,,,,');
    expect(text.endsWith('\n')).toBe(false);
    expect(text.charCodeAt(0)).not.toBe(0xfeff);
  });

  it('quotes a line feed and a lone carriage return, and neutralises a formula', () => {
    expect(text).toContain('bob@x.io,"Bob\rRoss",failed,Provider,unknown,,3,3,,2025-03-01T10:00:03.000Z,,,recipient,"550 ""no such user""\nbye"');
    expect(text.split('\n').at(-1)).toBe("eve@x.io,'=cmd|calc,queued,Provider,unknown,,0,3,,,,,,");
  });

  it('has 14 cells in every row as Python csv reads it', () => {
    const rows = readWithPythonCsv(text);
    expect(rows).toHaveLength(4);
    expect(rows.map((r) => r.length)).toEqual([14, 14, 14, 14]);
    expect(rows[2][1]).toBe('Bob\rRoss');
    expect(rows[2][13]).toBe('550 "no such user"\nbye');
  });
});

describe('delivery report JSON', () => {
  it('writes the fields in order, two-space indented, ending with the disclaimer', () => {
    const records = [record('c', 'ann@x.io', { status: 'sent' })];
    const file = deliveryJsonFile(
      campaign({ id: 'camp', name: 'Launch', contactList: 'Leads', recipientCount: 1, status: 'completed' }),
      reportOf(records, 'camp'),
      new Date('2025-03-01T10:05:09.123Z'),
    );
    const parsed = JSON.parse(file.text);
    expect(Object.keys(parsed)).toEqual(['reportType', 'schemaVersion', 'generatedAt', 'campaign', 'summary', 'savedAt', 'records', 'disclaimer']);
    expect(parsed).toMatchObject({
      reportType: 'velmora-delivery-report',
      schemaVersion: 1,
      generatedAt: '2025-03-01T10:05:09.123Z',
      campaign: { id: 'camp', name: 'Launch', subject: 'Hello {{firstName}}', senderName: 'Sales', senderEmail: 'sales@example.com', audience: 'Leads', recipientCount: 1, status: 'completed' },
      savedAt: '2025-03-01T11:00:00.000Z',
      disclaimer: 'Provider acceptance is not the same as guaranteed inbox placement.',
    });
    expect(Object.keys(parsed.campaign)).toEqual(['id', 'name', 'subject', 'senderName', 'senderEmail', 'audience', 'recipientCount', 'status']);
    expect(parsed.records).toEqual(JSON.parse(JSON.stringify(records)));
    expect(file.text.startsWith('{\n  "reportType"')).toBe(true);
    expect(file.text.endsWith('"disclaimer": "Provider acceptance is not the same as guaranteed inbox placement."\n}')).toBe(true);
  });
});

function textOf(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.onerror = () => reject(reader.error);
    reader.readAsText(blob);
  });
}

describe('exports made in slices', () => {
  const now = new Date('2025-03-01T10:05:09.123Z');
  const tricky = [
    record('c', 'ann@x.io', { recipientName: 'Lee, Ann', status: 'sent', attemptHistory: [attempt({ errorMessage: 'line one\nline two "quoted"' })] }),
    record('c', 'bob@x.io', { recipientName: 'Bob\rRoss', status: 'failed', lastError: { type: 'recipient', message: '"records": []\nx', occurredAt: '2025-03-01T10:00:03.000Z' } }),
    record('c', 'eve@x.io', { recipientName: '=cmd|calc', status: 'queued' }),
  ];
  const many = Array.from({ length: 3000 }, (_, index) => record('c', `p${index}@x.io`, { status: 'sent', renderedHtml: `<p>${'x'.repeat(200)}</p>` }));

  it.each([
    ['no record', [] as ReturnType<typeof record>[]],
    ['awkward values', tricky],
    ['3,000 records', many],
  ])('write exactly the text of the whole-file export, for %s', async (_, records) => {
    const subject = campaign({ name: 'Launch "records": [] plan' });
    const report = reportOf(records);
    const csv = await deliveryExportFile('csv', subject, report, now);
    const json = await deliveryExportFile('json', subject, report, now);
    expect(await textOf(csv.blob)).toBe(deliveryReportCsv(report));
    expect(await textOf(json.blob)).toBe(deliveryReportJson(subject, report, now));
    expect(csv).toMatchObject({ fileName: 'launch-records-plan-delivery-2025-03-01T10-05-09.csv', mimeType: 'text/csv;charset=utf-8' });
    expect(json).toMatchObject({ fileName: 'launch-records-plan-delivery-2025-03-01T10-05-09.json', mimeType: 'application/json;charset=utf-8' });
  });

  it('gives the page its turn while a large report is written', async () => {
    const heavy = reportOf(Array.from({ length: 1500 }, (_, index) => record('c', `p${index}@x.io`, { status: 'sent', renderedHtml: 'y'.repeat(40_000) })));
    let turns = 0;
    const ticking = setInterval(() => (turns += 1), 0);
    let file;
    try {
      file = await deliveryExportFile('json', campaign(), heavy, now);
    } finally {
      clearInterval(ticking);
    }
    expect(turns).toBeGreaterThan(0);
    // Written in many parts, read back as the one text.
    expect(await textOf(file.blob)).toBe(deliveryReportJson(campaign(), heavy, now));
  });
});
