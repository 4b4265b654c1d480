// Builders for the tests of the campaign views: campaigns, attempts and reports.

import type { Campaign } from '../campaignDomain/types';
import type { DeliveryAttempt, DeliveryRecord, DeliveryReport } from '../delivery/deliveryTypes';
import { summarizeDeliveries } from '../delivery/deliverySummary';
import { campaignInput } from './campaignFixtures';

export { record, T0, at } from './deliveryFixtures';

export function campaign(fields: Partial<Campaign> = {}): Campaign {
  return {
    ...campaignInput(),
    id: 'campaign-1',
    status: 'draft',
    createdAt: '2025-03-01T09:00:00.000Z',
    updatedAt: '2025-03-01T09:00:00.000Z',
    ...fields,
  };
}

export function attempt(fields: Partial<DeliveryAttempt> = {}): DeliveryAttempt {
  return {
    id: `attempt-${Math.random().toString(36).slice(2)}`,
    sequence: 1,
    status: 'accepted',
    senderAccountId: 'account-a',
    senderName: 'Sender A',
    senderEmail: 'a@sender.io',
    providerId: 'gmail',
    providerLabel: 'Gmail SMTP',
    providerTransport: 'smtp',
    providerAuthentication: 'password',
    startedAt: '2025-03-01T10:00:00.000Z',
    completedAt: '2025-03-01T10:00:01.000Z',
    durationMs: 1000,
    errorType: null,
    errorMessage: null,
    ...fields,
  };
}

export function reportOf(records: DeliveryRecord[], campaignId = 'campaign-1'): DeliveryReport {
  return { campaignId, records, summary: summarizeDeliveries(records), savedAt: '2025-03-01T11:00:00.000Z' };
}
