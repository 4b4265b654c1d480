// Small builders for the analytics tests: campaigns, reports and records at given days before now.

import { senderAccount } from './senderFixtures';
import type { SenderAccount } from '../senders';
import type { DeliveryRecord, DeliveryReport, DeliveryStatus } from '../delivery/deliveryTypes';
import { emptySummary } from '../delivery/deliverySummary';
import { record } from './deliveryFixtures';
import { campaignInput } from './campaignFixtures';
import type { Campaign, CampaignStatus } from '../campaignDomain/types';

export const NOW = Date.parse('2026-06-15T12:00:00.000Z');
export const DAY = 86_400_000;

export function daysAgo(days: number): string {
  return new Date(NOW - days * DAY).toISOString();
}

export function campaign(id: string, fields: Partial<Campaign> = {}): Campaign {
  return {
    ...campaignInput({ name: id }),
    id,
    status: 'active' as CampaignStatus,
    createdAt: '2026-01-01T00:00:00.000Z',
    updatedAt: '2026-01-01T00:00:00.000Z',
    ...fields,
  };
}

// A record whose activity time is `days` before now (set as its update time).
export function delivery(campaignId: string, status: DeliveryStatus, days: number, fields: Partial<Record<keyof DeliveryRecord, unknown>> = {}): DeliveryRecord {
  return record(campaignId, `r${Math.random().toString(36).slice(2, 8)}@example.com`, {
    status,
    queuedAt: daysAgo(days),
    updatedAt: daysAgo(days),
    providerId: 'gmail',
    providerLabel: 'Gmail SMTP',
    senderAccountId: 'account-1-abc',
    senderEmail: 'sales@example.com',
    ...fields,
  });
}

export function report(campaignId: string, records: DeliveryRecord[], savedAt = daysAgo(1)): DeliveryReport {
  return { campaignId, records, summary: emptySummary(), savedAt };
}

export function reportsOf(...list: DeliveryReport[]): Record<string, DeliveryReport> {
  return Object.fromEntries(list.map((entry) => [entry.campaignId, entry]));
}

export function account(fields: Partial<SenderAccount> = {}): SenderAccount {
  return senderAccount(fields);
}
