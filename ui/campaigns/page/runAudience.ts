// What a run of a campaign sends to: the frozen audience snapshot, less the recipients who have
// since unsubscribed, bounced or replied (their contact in the contact store is no longer
// active), and, for a run that resumes, whether the stored report allows it.

import type { Contact, ContactStatus } from '../../contacts';
import { normalizeEmail } from '../../delivery/deliveryRecords';
import { markSkipped } from '../../delivery/deliveryTransitions';
import { retriesByItself } from '../../campaignDomain/orchestrator/deliveryContent';
import { eligibleRecipients } from '../../campaignDomain/orchestrator/eligibleRecipients';
import type { DeliveryRecord, DeliveryReport } from '../../delivery/deliveryTypes';
import type { RunnerJob } from '../../campaignDomain/runnerTypes';
import type { Campaign } from '../../campaignDomain/types';

const PROGRESSED_STATUSES = new Set(['sent', 'delivered', 'failed', 'bounced', 'replied', 'skipped']);

function addressKey(address: string): string {
  return address.trim().toLowerCase();
}

// The contact store's current status of a recipient, by contact id, else by address; undefined
// when the store no longer holds the contact.
export function contactStatusLookup(contacts: readonly Contact[]): (contactId: string, email: string) => ContactStatus | undefined {
  const byId = new Map<string, ContactStatus>();
  const byAddress = new Map<string, ContactStatus>();
  for (const contact of contacts) {
    byId.set(contact.id, contact.status);
    const key = addressKey(contact.email);
    if (!byAddress.has(key)) byAddress.set(key, contact.status);
  }
  return (contactId, email) => byId.get(contactId) ?? byAddress.get(addressKey(email));
}

// One contact per snapshot entry. A recipient whose stored contact is no longer active carries
// that status, so the run leaves it out; a recipient whose contact was removed from the store
// keeps its place in the frozen audience.
export function audienceContacts(campaign: Campaign, contacts: readonly Contact[]): Contact[] {
  const statusOf = contactStatusLookup(contacts);
  const at = campaign.audienceSnapshotCreatedAt;
  return campaign.recipientSnapshot.map((entry) => ({
    id: entry.contactId,
    email: entry.email,
    firstName: entry.firstName,
    lastName: entry.lastName,
    company: entry.company,
    phone: entry.phone,
    jobTitle: entry.jobTitle,
    country: entry.country,
    city: entry.city,
    tags: [...entry.tags],
    listIds: campaign.contactListId ? [campaign.contactListId] : [],
    status: statusOf(entry.contactId, entry.email) ?? 'active',
    source: 'campaign',
    hasReplied: false,
    createdAt: at ?? campaign.createdAt,
    updatedAt: at ?? campaign.updatedAt,
  }));
}

// Whether the campaign's runner job shows that an earlier run got as far as sending: then a run
// must not prepare afresh even when the stored report is gone.
export function runShowsSends(job: RunnerJob | undefined): boolean {
  if (!job) return false;
  return job.processedRecipients > 0 || job.sentRecipients > 0 || job.status === 'interrupted';
}

// A stored report resumes the run when it shows any progress; otherwise the run prepares afresh.
export function reportResumes(report: DeliveryReport | undefined): boolean {
  if (!report) return false;
  return report.records.some((record) => record.attempts > 0 || PROGRESSED_STATUSES.has(record.status));
}

// Records the resumed run would send again.
function waitsForSend(record: DeliveryRecord): boolean {
  switch (record.status) {
    case 'queued':
    case 'preparing':
    case 'sending':
    case 'cancelled':
      return true;
    case 'failed':
      return retriesByItself(record);
    default:
      return false;
  }
}

export function suppressedMessage(status: ContactStatus): string {
  return `Skipped because the contact is now ${status}.`;
}

// The stored records for a resumed run: a record still waiting for its send whose contact is no
// longer active is marked skipped, so the run does not send it.
export function resumeRecordsFor(records: readonly DeliveryRecord[], contacts: readonly Contact[], now: Date): DeliveryRecord[] {
  const statusOf = contactStatusLookup(contacts);
  return records.map((record) => {
    if (!waitsForSend(record)) return record;
    const status = statusOf(record.contactId, record.recipientEmail);
    return status !== undefined && status !== 'active' ? markSkipped(record, suppressedMessage(status), now) : record;
  });
}

// The recipients a start of the campaign sends to. A run that resumes from `resumed` (the stored
// records) sends again the records still waiting for their send whose contact is still active,
// and sends to the eligible audience recipients the records do not account for; a fresh run sends
// to the whole eligible audience (`resumed` null).
export function recipientsToSend(campaign: Campaign, contacts: readonly Contact[], resumed: readonly DeliveryRecord[] | null, now: Date): number {
  const eligible = eligibleRecipients(audienceContacts(campaign, contacts));
  if (resumed === null) return eligible.length;
  const waiting = resumeRecordsFor(resumed, contacts, now).filter(waitsForSend).length;
  const accounted = new Set(resumed.map((record) => normalizeEmail(record.recipientEmail)));
  return waiting + eligible.filter((contact) => !accounted.has(contact.email)).length;
}
