import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { addToSentToday, localDateKey, rollDailyCounter } from './counters';
import { senderAccount } from '../testing/senderFixtures';

// India is 5 h 30 min ahead of UTC: local midnight falls at 18:30 UTC.
const savedZone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = 'Asia/Kolkata';
});
afterAll(() => {
  process.env.TZ = savedZone;
});

const at = (iso: string) => new Date(iso);

describe('localDateKey', () => {
  it('gives the local calendar date with two-digit month and day', () => {
    expect(localDateKey(at('2025-03-04T18:29:00Z'))).toBe('2025-03-04');
    expect(localDateKey(at('2025-03-04T18:30:00Z'))).toBe('2025-03-05');
  });

  it('keeps to the instant asked for within one second and sees a time-zone change from the next', () => {
    expect(localDateKey(at('2025-03-04T18:29:59.001Z'))).toBe('2025-03-04');
    expect(localDateKey(at('2025-03-04T18:29:59.999Z'))).toBe('2025-03-04');
    expect(localDateKey(at('2025-03-04T18:30:00.000Z'))).toBe('2025-03-05');
    expect(localDateKey(at('2025-03-04T18:29:59.500Z'))).toBe('2025-03-04');
    expect(localDateKey(new Date(Number.NaN))).toBe('NaN-NaN-NaN');
    process.env.TZ = 'America/New_York';
    try {
      expect(localDateKey(at('2025-03-04T18:30:01Z'))).toBe('2025-03-04');
    } finally {
      process.env.TZ = 'Asia/Kolkata';
    }
    expect(localDateKey(at('2025-03-04T18:30:02Z'))).toBe('2025-03-05');
  });
});

describe('rollDailyCounter', () => {
  // 00:30 local on 5 March is 19:00 UTC on 4 March.
  const now = at('2025-03-04T19:00:00Z');

  it('hands back the same record when the counter is already today\'s', () => {
    const account = senderAccount({ sentToday: 4, sentTodayDate: '2025-03-05' });
    expect(rollDailyCounter(account, now)).toBe(account);
  });

  it('resets yesterday\'s count, moves it to today and refreshes updatedAt', () => {
    const rolled = rollDailyCounter(senderAccount({ sentToday: 40, sentTodayDate: '2025-03-04' }), now);
    expect(rolled).toMatchObject({ sentToday: 0, sentTodayDate: '2025-03-05', updatedAt: now.toISOString() });
  });

  it.each([
    // 23:50 local on 4 March is 18:20 UTC on 4 March: the same UTC date as now, but yesterday locally.
    ['a last send at 23:50 the evening before is yesterday', '2025-03-04T18:20:00Z', 0, '2025-03-04T19:00:00.000Z'],
    ['a last send at 00:10 today keeps the count', '2025-03-04T18:40:00Z', 7, '2025-01-01T00:00:00.000Z'],
    ['an invalid last send time resets', 'not a time', 0, '2025-03-04T19:00:00.000Z'],
  ])('a record without a counter date: %s', (_case, lastSuccessfulSendAt, sentToday, updatedAt) => {
    const account = senderAccount({ sentToday: 7, sentTodayDate: undefined, lastSuccessfulSendAt });
    delete account.sentTodayDate;
    expect(rollDailyCounter(account, now)).toMatchObject({ sentToday, sentTodayDate: '2025-03-05', updatedAt });
  });
});

describe('addToSentToday', () => {
  const now = at('2025-03-05T06:00:00Z');

  it.each([
    [0, 5],
    [0.7, 5],
    [-3, 5],
    [Number.NaN, 5],
    [2.9, 7],
  ])('a count of %s gives %s', (count, expected) => {
    const account = senderAccount({ sentToday: 5, sentTodayDate: '2025-03-05' });
    expect(addToSentToday(account, count, now).sentToday).toBe(expected);
  });

  it('first resets a count left from yesterday, then adds', () => {
    const account = senderAccount({ sentToday: 30, sentTodayDate: '2025-03-04' });
    expect(addToSentToday(account, 1, now)).toMatchObject({ sentToday: 1, sentTodayDate: '2025-03-05' });
  });
});
