// The daily send counter: it belongs to the local calendar date it was counted on.

import type { SenderAccount } from './types';

function twoDigits(value: number): string {
  return String(value).padStart(2, '0');
}

// The key of the last second asked for. A local date changes only on a whole second (UTC offsets,
// old local mean times included, are whole seconds), so every instant of one second has the same
// key; a change of the time zone shows from the next second on. A run asks for it twice per
// accepted send, and the first local-time reading of a task is slow (the engine checks the time
// zone again).
let lastSecond = Number.NaN;
let lastKey = '';

export function localDateKey(date: Date): string {
  const second = Math.floor(date.getTime() / 1000);
  if (second === lastSecond) return lastKey;
  const key = `${date.getFullYear()}-${twoDigits(date.getMonth() + 1)}-${twoDigits(date.getDate())}`;
  if (!Number.isNaN(second)) {
    lastSecond = second;
    lastKey = key;
  }
  return key;
}

// The record with its counter moved to today's date: the same object when it already is; a
// record from before the counter had a date keeps its count when its last accepted send was
// today; otherwise the count starts again at 0.
export function rollDailyCounter(account: SenderAccount, now: Date): SenderAccount {
  const today = localDateKey(now);
  if (account.sentTodayDate === today) return account;
  if (!account.sentTodayDate && account.lastSuccessfulSendAt) {
    const lastSend = new Date(account.lastSuccessfulSendAt);
    if (!Number.isNaN(lastSend.getTime()) && localDateKey(lastSend) === today) return { ...account, sentTodayDate: today };
  }
  return { ...account, sentToday: 0, sentTodayDate: today, updatedAt: now.toISOString() };
}

// Adds the whole part of `count` (when at least 1) to today's counter.
export function addToSentToday(account: SenderAccount, count: number, now: Date): SenderAccount {
  const whole = Number.isFinite(count) ? Math.max(0, Math.trunc(count)) : 0;
  if (whole === 0) return account;
  const rolled = rollDailyCounter(account, now);
  return { ...rolled, sentToday: rolled.sentToday + whole, sentTodayDate: localDateKey(now), updatedAt: now.toISOString() };
}

// The record with today's counter raised to at least `count` (sends the delivery reports show for
// today): a counter that lost sends in a crash is repaired; one that is higher stays.
export function raiseSentToday(account: SenderAccount, count: number, now: Date): SenderAccount {
  const rolled = rollDailyCounter(account, now);
  const whole = Number.isFinite(count) ? Math.max(0, Math.trunc(count)) : 0;
  if (whole <= rolled.sentToday) return rolled;
  return { ...rolled, sentToday: whole, sentTodayDate: localDateKey(now), updatedAt: now.toISOString() };
}

// Whether `at` falls on a later local calendar day than `now`: every sender's counter will have
// started afresh by then.
export function isLaterLocalDay(at: Date | string | null | undefined, now: Date): boolean {
  if (at === null || at === undefined || at === '') return false;
  const time = at instanceof Date ? at : new Date(at);
  if (Number.isNaN(time.getTime())) return false;
  return localDateKey(time) > localDateKey(now);
}

// The sender as it will stand on the local day of a send at `at`: on a later day than now, with
// none of its daily limit used yet; otherwise as it is.
export function onSendDay(account: SenderAccount, at: Date | string | null | undefined, now: Date): SenderAccount {
  return isLaterLocalDay(at, now) ? { ...account, sentToday: 0 } : account;
}
