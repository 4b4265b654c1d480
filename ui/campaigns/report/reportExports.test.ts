import { describe, expect, it } from 'vitest';
import { csvCellQuoted, csvCellWhenNeeded, neutralizeFormula } from './csvText';
import { fileTimeStamp } from '../../platform/download';
import { deliveryCsvFile, deliveryJsonFile, deliveryReportCsv, deliverySlug } from './reportExports';
import { campaign, record, reportOf } from './testReports';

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
  it.each([
    ['plain', 'plain', '"plain"'],
    ['Lee, Ann', '"Lee, Ann"', '"Lee, Ann"'],
    ['say "hi"', '"say ""hi"""', '"say ""hi"""'],
    ['two\nlines', '"two\nlines"', '"two\nlines"'],
    ['carriage\ronly', 'carriage\ronly', '"carriage\ronly"'],
    ['=HYPERLINK("x")', '"\'=HYPERLINK(""x"")"', '"\'=HYPERLINK(""x"")"'],
    ['+1 555', "'+1 555", '"\'+1 555"'],
    ['-2+3', "'-2+3", '"\'-2+3"'],
    ['@SUM(A1)', "'@SUM(A1)", '"\'@SUM(A1)"'],
    ['\t=1+2', "'\t=1+2", '"\'\t=1+2"'],
    ['\r=1+2', "'\r=1+2", '"\'\r=1+2"'],
    ['a=b', 'a=b', '"a=b"'],
  ])('%j', (value, whenNeeded, quoted) => {
    expect(csvCellWhenNeeded(value)).toBe(whenNeeded);
    expect(csvCellQuoted(value)).toBe(quoted);
  });

  it('leaves empty and safe texts alone', () => {
    expect(neutralizeFormula('')).toBe('');
    expect(neutralizeFormula('2025-03-01T10:00:00.000Z')).toBe('2025-03-01T10:00:00.000Z');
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

  it('quotes a line feed but not a lone carriage return, and neutralises a formula', () => {
    expect(text).toContain('bob@x.io,Bob\rRoss,failed,Provider,unknown,,3,3,,2025-03-01T10:00:03.000Z,,,recipient,"550 ""no such user""\nbye"');
    expect(text.split('\n').at(-1)).toBe("eve@x.io,'=cmd|calc,queued,Provider,unknown,,0,3,,,,,,");
  });

  it('has 14 cells in every row', () => {
    // Parse by the quoting rule: commas inside quotes do not split.
    const rows: string[][] = [];
    let row: string[] = [];
    let cell = '';
    let quoted = false;
    for (let i = 0; i < text.length; i += 1) {
      const char = text[i];
      if (quoted) {
        if (char === '"' && text[i + 1] === '"') {
          cell += '"';
          i += 1;
        } else if (char === '"') quoted = false;
        else cell += char;
      } else if (char === '"') quoted = true;
      else if (char === ',') {
        row.push(cell);
        cell = '';
      } else if (char === '\n') {
        row.push(cell);
        rows.push(row);
        row = [];
        cell = '';
      } else cell += char;
    }
    row.push(cell);
    rows.push(row);
    expect(rows).toHaveLength(4);
    expect(rows.map((r) => r.length)).toEqual([14, 14, 14, 14]);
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
