// Display formats shared by the campaign views: "en-IN" dates, grouped counts, durations.

const dateTimeFormat = new Intl.DateTimeFormat('en-IN', { dateStyle: 'medium', timeStyle: 'short' });
const dateFormat = new Intl.DateTimeFormat('en-IN', { dateStyle: 'medium' });
const shortDateFormat = new Intl.DateTimeFormat('en-IN', { day: '2-digit', month: 'short', year: 'numeric' });

export const NO_VALUE = '—';

// The time of an ISO text, or null when it is absent or does not parse.
export function parseTime(value: string | null | undefined): number | null {
  if (value === null || value === undefined || value === '') return null;
  const time = Date.parse(value);
  return Number.isFinite(time) ? time : null;
}

function formatWith(format: Intl.DateTimeFormat, value: string | null | undefined): string {
  const time = parseTime(value);
  return time === null ? NO_VALUE : format.format(new Date(time));
}

// Medium date with short time, "—" when absent or not a time.
export function formatDateTime(value: string | null | undefined): string {
  return formatWith(dateTimeFormat, value);
}

// Medium date only.
export function formatDate(value: string | null | undefined): string {
  return formatWith(dateFormat, value);
}

// Two-digit day, short month and year.
export function formatShortDate(value: string | null | undefined): string {
  return formatWith(shortDateFormat, value);
}

// A count with the system locale's digit grouping.
export function formatCount(value: number): string {
  return value.toLocaleString();
}

// An attempt's duration: "{ms} ms" below a second, else seconds with one decimal.
export function formatAttemptDuration(ms: number | null | undefined): string | null {
  if (ms === null || ms === undefined || !Number.isFinite(ms)) return null;
  if (ms < 1000) return `${Math.round(ms)} ms`;
  return `${(ms / 1000).toFixed(1)} sec`;
}

// A status value with its hyphens shown as blanks.
export function spacedWords(value: string): string {
  return value.replace(/-/g, ' ');
}
