import { describe, expect, it } from 'vitest';
import { summarizeDeliveries } from '../../delivery/deliverySummary';
import type { DeliveryRecord, DeliveryStatus } from '../../delivery/deliveryTypes';
import { record } from '../../testing/deliveryFixtures';
import { reportResumes, resumeRecordsFor } from './runAudience';
import { activeContact } from '../../testing/campaignsPageHarness';

const NOW = new Date('2026-05-01T12:00:00.000Z');

function stored(status: DeliveryStatus, attempts: number, maxAttempts = 3): DeliveryRecord {
  return record('campaign-1', 'r1@example.com', { contactId: 'contact-r1@example.com', status, attempts, maxAttempts });
}

function report(records: DeliveryRecord[]) {
  return { campaignId: 'campaign-1', records, summary: summarizeDeliveries(records), savedAt: NOW.toISOString() };
}

describe('resume or fresh', () => {
  it.each<{ records: DeliveryRecord[]; resumes: boolean }>([
    { records: [], resumes: false },
    { records: [stored('queued', 0), stored('preparing', 0)], resumes: false },
    { records: [stored('queued', 0), stored('sending', 1)], resumes: true },
    ...(['sent', 'delivered', 'failed', 'bounced', 'replied', 'skipped'] as const).map((status) => ({ records: [stored('queued', 0), stored(status, 0)], resumes: true })),
  ])('$records.length records -> $resumes', ({ records, resumes }) => {
    expect(reportResumes(report(records))).toBe(resumes);
  });
});

describe('stored records of a resumed run', () => {
  it.each<{ status: DeliveryStatus; attempts: number; skipped: boolean }>([
    { status: 'queued', attempts: 0, skipped: true },
    { status: 'sending', attempts: 1, skipped: true },
    { status: 'cancelled', attempts: 0, skipped: true },
    { status: 'failed', attempts: 1, skipped: true },
    { status: 'failed', attempts: 3, skipped: false },
    { status: 'sent', attempts: 1, skipped: false },
    { status: 'replied', attempts: 1, skipped: false },
  ])('a $status record with $attempts attempts of an unsubscribed contact', ({ status, attempts, skipped }) => {
    const given = stored(status, attempts);
    const [taken] = resumeRecordsFor([given], [activeContact('r1@example.com', { status: 'unsubscribed' })], NOW);
    if (skipped) expect(taken).toMatchObject({ status: 'skipped', lastError: { type: 'validation', message: 'Skipped because the contact is now unsubscribed.' } });
    else expect(taken).toBe(given);
    // An active contact, or one no longer stored, keeps the record as it is.
    expect(resumeRecordsFor([given], [activeContact('r1@example.com')], NOW)[0]).toBe(given);
    expect(resumeRecordsFor([given], [], NOW)[0]).toBe(given);
  });
});
