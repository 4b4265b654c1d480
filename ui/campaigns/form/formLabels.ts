// Texts the campaign form shows for records of other stores.

import type { ProviderId } from '../../senders';
import type { SenderRotationStrategy } from '../../campaignDomain/types';

export const providerLabels: Readonly<Record<ProviderId, string>> = {
  gmail: 'Gmail',
  yahoo: 'Yahoo Mail',
  icloud: 'iCloud Mail',
  outlook: 'Outlook',
  zoho: 'Zoho Mail',
  smtp: 'Custom SMTP',
  'amazon-ses': 'Amazon SES',
  sendgrid: 'SendGrid',
  mailgun: 'Mailgun',
  other: 'Other',
};

export function providerLabel(provider: ProviderId | string): string {
  return providerLabels[provider as ProviderId] ?? providerLabels.other;
}

export const rotationStrategies: ReadonlyArray<{ value: SenderRotationStrategy; label: string }> = [
  { value: 'round-robin', label: 'Round robin' },
  { value: 'highest-remaining', label: 'Highest remaining quota' },
  { value: 'fill-one-first', label: 'Fill one sender first' },
];

export function plural(count: number, one: string, many: string): string {
  return `${count.toLocaleString()} ${count === 1 ? one : many}`;
}

export function submitLabel(editing: boolean, scheduled: boolean): string {
  if (scheduled) return editing ? 'Save schedule' : 'Schedule campaign';
  return editing ? 'Save changes' : 'Create draft';
}
