// The delivery option and the date-and-time field of the campaign form.

import { systemTimeZone } from '../../campaignDomain/normalize';
import type { CampaignDraft } from './campaignDraft';

export type DeliveryOption = 'draft' | 'scheduled';

const HOUR_MS = 60 * 60 * 1000;
const MINUTE_MS = 60 * 1000;

export function deliveryOptionOf(draft: Pick<CampaignDraft, 'scheduledAt'>): DeliveryOption {
  return draft.scheduledAt ? 'scheduled' : 'draft';
}

// "Save as draft" drops the schedule; "Schedule for later" keeps a time already set or proposes
// one hour from now. Both take the system's time zone.
export function chooseDeliveryOption(draft: CampaignDraft, option: DeliveryOption, now: Date, timeZone: string = systemTimeZone()): CampaignDraft {
  if (option === 'draft') return { ...draft, scheduledAt: null, scheduledTimezone: timeZone };
  return { ...draft, scheduledAt: draft.scheduledAt ?? new Date(now.getTime() + HOUR_MS).toISOString(), scheduledTimezone: timeZone };
}

function pad(value: number): string {
  return String(value).padStart(2, '0');
}

// A time as the local date-and-time field shows it, to the minute ("" for no valid time).
export function localInputValue(value: string | Date | null | undefined): string {
  if (value === null || value === undefined || value === '') return '';
  const time = value instanceof Date ? value : new Date(value);
  if (Number.isNaN(time.getTime())) return '';
  return `${time.getFullYear()}-${pad(time.getMonth() + 1)}-${pad(time.getDate())}T${pad(time.getHours())}:${pad(time.getMinutes())}`;
}

// The earliest time the field offers: one minute from now.
export function earliestInputValue(now: Date): string {
  return localInputValue(new Date(now.getTime() + MINUTE_MS));
}

// What was typed in the field, read as local time, as an ISO-8601 UTC time; null when it is not
// a valid time.
export function scheduleFromInput(draft: CampaignDraft, typed: string, timeZone: string = systemTimeZone()): CampaignDraft {
  const match = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2}))?$/.exec(typed.trim());
  let scheduledAt: string | null = null;
  if (match) {
    const [, year, month, day, hour, minute, second] = match.map(Number);
    const time = new Date(year, month - 1, day, hour, minute, Number.isNaN(second) ? 0 : second);
    const exact = time.getFullYear() === year && time.getMonth() === month - 1 && time.getDate() === day;
    if (exact && !Number.isNaN(time.getTime())) scheduledAt = time.toISOString();
  }
  return { ...draft, scheduledAt, scheduledTimezone: timeZone };
}

const startFormat = new Intl.DateTimeFormat('en-IN', { dateStyle: 'medium', timeStyle: 'short' });

export function scheduleDisplay(scheduledAt: string | null): string | null {
  if (!scheduledAt) return null;
  const time = new Date(scheduledAt);
  return Number.isNaN(time.getTime()) ? null : startFormat.format(time);
}
