import { describe, expect, it } from 'vitest';
import { campaign, record, reportOf } from '../../testing/campaignReports';
import { campaignAnalytics } from './campaignAnalyticsFigures';
import { analyticsCsv, analyticsCsvFile, analyticsJsonFile, analyticsSlug } from './campaignAnalyticsExports';

describe('analytics files', () => {
  it.each([
    ['  Q3 / Launch Plan! ', 'q3-launch-plan'],
    ['--Spring__Sale--', 'spring-sale'],
    ['Привет мир', 'campaign'],
  ])('%j gives the slug %j', (name, slug) => {
    expect(analyticsSlug(name)).toBe(slug);
  });

  it('names both files without a time stamp', () => {
    const analytics = campaignAnalytics(campaign(), reportOf([]), new Date());
    expect(analyticsCsvFile('Привет', analytics)).toMatchObject({ fileName: 'campaign-analytics.csv', mimeType: 'text/csv;charset=utf-8' });
    const json = analyticsJsonFile('Launch', analytics);
    expect(json).toMatchObject({ fileName: 'launch-analytics.json', mimeType: 'application/json;charset=utf-8' });
    expect(JSON.parse(json.text)).toEqual(JSON.parse(JSON.stringify(analytics)));
    expect(json.text.split('\n')[1]).toBe('  "generatedAt": "' + analytics.generatedAt + '",');
  });

  it('writes providers then senders, every cell quoted, inner quotes doubled, formulas neutralised', () => {
    const records = [
      record('c', 'a@x.io', { attempts: 1, status: 'sent', senderAccountId: 's1', senderName: 'The "Best"', senderEmail: 'best@s.io', providerLabel: 'Gmail SMTP', providerTransport: 'smtp' }),
      record('c', 'b@x.io', { attempts: 1, status: 'failed', senderAccountId: 's2', senderName: '=evil()', senderEmail: 'e@s.io', providerLabel: 'Gmail SMTP', providerTransport: 'smtp' }),
    ];
    const text = analyticsCsv(campaignAnalytics(campaign(), reportOf(records), new Date()));
    expect(text.split('\n')).toEqual([
      '"Section","Name","Total","Accepted","Failed","Replied","Success rate"',
      '"Provider","Gmail SMTP","2","1","1","0","50%"',
      '"Sender","The ""Best"" <best@s.io>","1","1","0","0","100%"',
      '"Sender","\'=evil() <e@s.io>","1","0","1","0","0%"',
    ]);
  });
});
