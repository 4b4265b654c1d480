// Timing the delivery report and contact stores at scale (the benchmarks under bench/ and the
// delivery test page use it): the save of a report after one batch, with records the size of real
// ones, and the import of many contacts. Each works under a key of its own and removes its data
// after use.

import { createIndexedDbStorage, type IndexedDbStateStorage } from '../platform/storage';
import { createContactStorage } from '../contacts/contactStorage';
import { contactDatabaseBackend, createContactStore } from '../contacts/contactStore';
import type { ContactImportRow } from '../contacts/types';
import { DELIVERY_REPORT_CHUNK_SIZE } from '../delivery/deliveryReportsLayout';
import { createDeliveryReportsStore } from '../delivery/deliveryReportsStore';
import { DeliveryTracker } from '../delivery/deliveryTracker';
import type { SenderProviderInfo } from '../delivery/deliveryTypes';

export const DELIVERY_BENCH_KEY = 'velmora-delivery-reports-bench';
export const CONTACT_BENCH_KEY = 'velmora-contact-storage-bench';
export const BATCH_SIZE = 10;

// The time of the last database transaction of a save through `storage`, and how much it wrote.
interface TimedStorage {
  storage: IndexedDbStateStorage;
  lastCommit: { ms: number; characters: number };
}

function timedBenchStorage(database?: string): TimedStorage {
  const timed: TimedStorage = {
    storage: createIndexedDbStorage({
      ownKey: DELIVERY_BENCH_KEY,
      legacy: 'move',
      database,
      texts: { open: 'Could not open the bench storage.', read: 'Could not read the bench storage.', write: 'Could not save the bench storage.', remove: 'Could not remove the bench storage.' },
    }),
    lastCommit: { ms: 0, characters: 0 },
  };
  const commitParts = timed.storage.commitParts;
  timed.storage.commitParts = async (key, batch) => {
    const started = performance.now();
    try {
      return await commitParts(key, batch);
    } finally {
      timed.lastCommit = { ms: performance.now() - started, characters: batch.put.reduce((sum, [, text]) => sum + text.length, 0) };
    }
  };
  return timed;
}

// In the application's database.
const benchStorage = timedBenchStorage();

export function clearDeliveryBench(): Promise<void> {
  return benchStorage.storage.removeItem(DELIVERY_BENCH_KEY);
}

const provider: SenderProviderInfo = {
  providerId: 'smtp',
  providerLabel: 'Custom SMTP',
  transport: 'smtp',
  authentication: 'password',
  senderAccountId: 'account-bench',
  senderName: 'Bench Sender',
  senderEmail: 'bench@example.com',
};

const PARAGRAPH =
  '<p style="margin:0 0 16px;font-family:Arial,Helvetica,sans-serif;font-size:15px;line-height:1.6;color:#1f2937">' +
  'We are writing to share the latest updates on our product line, the improvements our customers asked for, and an ' +
  'invitation to the spring webinar where our team walks through the new reporting features step by step.</p>';

// A personalised message of about 10 KB, as the renderer produces it for one recipient.
export function benchHtml(index: number): string {
  const name = `Recipient ${index}`;
  const parts = [`<!doctype html><html><head><meta charset="utf-8"><title>Spring update for ${name}</title></head><body style="margin:0;background:#f3f4f6">`];
  parts.push(`<table role="presentation" width="100%" cellpadding="0" cellspacing="0"><tr><td align="center" style="padding:24px">`);
  parts.push(`<h1 style="font-family:Arial,Helvetica,sans-serif;font-size:24px;color:#111827">Hello ${name},</h1>`);
  for (let paragraph = 0; paragraph < 28; paragraph += 1) parts.push(PARAGRAPH.replace('share', paragraph % 2 ? `share with ${name}` : 'share'));
  parts.push(`<p style="font-size:12px;color:#6b7280">Reference VL-${index.toString(36).toUpperCase()} · <a href="mailto:bench@example.com?subject=Unsubscribe">Unsubscribe</a></p>`);
  parts.push('</td></tr></table></body></html>');
  return parts.join('');
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

export interface BatchSave {
  // From saveReport to the completed write.
  ms: number;
  // Of that, the database transaction, and the characters it wrote.
  commitMs: number;
  writtenCharacters: number;
}

export interface BatchSaveBench {
  recordCount: number;
  // Sends the next batch in the tracker (not timed), then saves the report as the run does after
  // a batch and waits for the write.
  saveNextBatch(): Promise<BatchSave>;
  // A read-only transaction on the report's database that reads nothing.
  emptyTransaction(): Promise<void>;
  close(): Promise<void>;
}

// A fresh report of `recordCount` prepared records with rendered content, saved once.
function deleteDatabase(name: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.deleteDatabase(name);
    request.onsuccess = () => resolve();
    request.onerror = () => reject(request.error ?? new Error(`Could not delete the database ${name}.`));
  });
}

// `database`: an IndexedDB database of its own for the report (else the application's).
export async function openBatchSaveBench(
  recordCount: number,
  chunkSize = DELIVERY_REPORT_CHUNK_SIZE,
  now: () => number = () => performance.now(),
  database?: string,
): Promise<BatchSaveBench> {
  const timed = database === undefined ? benchStorage : timedBenchStorage(database);
  const clear = () => timed.storage.removeItem(DELIVERY_BENCH_KEY);
  await clear();
  const store = createDeliveryReportsStore({ storage: timed.storage, chunkSize });
  await store.persist.whenHydrated();
  const campaignId = 'campaign-bench';
  const tracker = new DeliveryTracker();
  const contacts = Array.from({ length: recordCount }, (_, index) => ({ id: `contact-${index}`, email: `recipient-${index}@example.com`, firstName: 'Recipient', lastName: String(index) }));
  const records = tracker.createRecords(campaignId, contacts, 3, provider);
  records.forEach((record, index) => {
    tracker.saveRenderedContent(record.id, {
      subject: `Spring update for Recipient ${index}`,
      plainText: `Hello Recipient ${index}, we are writing to share the latest updates.`,
      html: benchHtml(index),
      senderName: 'Bench Sender',
      deliveryMode: 'email',
      pdfEmailMessage: '',
      pdfFileName: '',
      pdfHtml: '',
      unresolvedTags: [],
      usedMergeTags: ['{{firstName}}', '{{lastName}}'],
    });
  });
  store.getState().saveReport(campaignId, tracker.getByCampaign(campaignId), tracker.getSummary(campaignId));
  await store.persist.flush();
  let next = 0;
  return {
    recordCount,
    async saveNextBatch() {
      for (let sent = 0; sent < BATCH_SIZE; sent += 1) {
        const record = records[next % recordCount];
        next += 1;
        tracker.markSending(record.id, provider);
        tracker.markSent(record.id, provider);
      }
      const batch = tracker.getByCampaign(campaignId);
      const summary = tracker.getSummary(campaignId);
      timed.lastCommit = { ms: 0, characters: 0 };
      const started = now();
      store.getState().saveReport(campaignId, batch, summary);
      await store.persist.flush();
      return { ms: now() - started, commitMs: timed.lastCommit.ms, writtenCharacters: timed.lastCommit.characters };
    },
    emptyTransaction: () => timed.storage.getItem(`${DELIVERY_BENCH_KEY}:absent`).then(() => undefined),
    async close() {
      await clear();
      if (database !== undefined) await deleteDatabase(database);
    },
  };
}

export interface BatchSaveFigures {
  records: number;
  chunkSize: number;
  // Medians over the runs.
  ms: number;
  commitMs: number;
  writtenCharacters: number;
  // A read-only transaction that reads nothing, beside the same data: what any transaction costs.
  emptyTransactionMs: number;
  runs: number[];
}

function figures(bench: BatchSaveBench, chunkSize: number, saves: BatchSave[], empty: number[]): BatchSaveFigures {
  return {
    records: bench.recordCount,
    chunkSize,
    ms: median(saves.map((save) => save.ms)),
    commitMs: median(saves.map((save) => save.commitMs)),
    writtenCharacters: median(saves.map((save) => save.writtenCharacters)),
    emptyTransactionMs: median(empty),
    runs: saves.map((save) => save.ms),
  };
}

// The median time of `runs` batch saves into a report of `recordCount` records, in ms.
export async function timeBatchSave(recordCount: number, runs = 9, chunkSize = DELIVERY_REPORT_CHUNK_SIZE): Promise<BatchSaveFigures> {
  return (await timeBatchSavesSideBySide([recordCount], runs, chunkSize))[0];
}

// The same for reports of each of `recordCounts` records, each in an IndexedDB database of its own
// (as a lone report would be), timed turn by turn: round r saves one batch into every report, in an
// order that turns by one each round, so that a busier or quieter moment of the machine falls on
// every size alike instead of on whichever was timed then.
export async function timeBatchSavesSideBySide(recordCounts: number[], runs = 9, chunkSize = DELIVERY_REPORT_CHUNK_SIZE): Promise<BatchSaveFigures[]> {
  const benches: BatchSaveBench[] = [];
  try {
    for (const [index, count] of recordCounts.entries()) {
      const database = recordCounts.length === 1 ? undefined : `velmora-delivery-bench-${index}-${count}`;
      benches.push(await openBatchSaveBench(count, chunkSize, undefined, database));
    }
    const saves: BatchSave[][] = benches.map(() => []);
    const empty: number[][] = benches.map(() => []);
    for (const bench of benches) await bench.saveNextBatch();
    for (let run = 0; run < runs; run += 1) {
      for (let turn = 0; turn < benches.length; turn += 1) {
        const index = (run + turn) % benches.length;
        saves[index].push(await benches[index].saveNextBatch());
        const started = performance.now();
        await benches[index].emptyTransaction();
        empty[index].push(performance.now() - started);
      }
    }
    return benches.map((bench, index) => figures(bench, chunkSize, saves[index], empty[index]));
  } finally {
    for (const bench of benches) await bench.close();
  }
}

const FIRST = ['Aarav', 'Maya', 'Liam', 'Sofia', 'Noah', 'Priya', 'Lucas', 'Amelia', 'Ravi', 'Elena'];
const LAST = ['Sharma', 'Fernandes', 'Okafor', 'Lindqvist', 'Tanaka', 'Martínez', 'Kowalski', 'Nguyen', 'Mehta', 'Dubois'];
const COMPANY = ['Northwind Traders', 'Acme Logistics', 'Blue Harbor Health', 'Summit Analytics', 'Greenleaf Foods'];
const TITLE = ['Head of Marketing', 'Procurement Manager', 'Chief Operating Officer', 'Sales Director', 'IT Administrator'];
const PLACE = [['India', 'Pune'], ['Germany', 'Berlin'], ['Brazil', 'Recife'], ['Japan', 'Osaka'], ['Canada', 'Toronto']];

// One CSV row of a realistic contact file.
export function benchContactRow(index: number): ContactImportRow {
  const first = FIRST[index % FIRST.length];
  const last = LAST[Math.floor(index / FIRST.length) % LAST.length];
  const [country, city] = PLACE[index % PLACE.length];
  return {
    email: `${first}.${last}.${index}@${COMPANY[index % COMPANY.length].split(' ')[0].toLowerCase()}-mail.com`,
    firstName: first,
    lastName: last,
    company: COMPANY[index % COMPANY.length],
    phone: `+91 98${String(10000000 + index).slice(-8)}`,
    jobTitle: TITLE[index % TITLE.length],
    country,
    city,
    tags: index % 3 === 0 ? 'webinar, 2025-q1' : 'newsletter',
  };
}

export interface ImportFigures {
  contacts: number;
  // The import as the user waits for it: the new state in memory.
  importMs: number;
  // The save that follows, until the database holds every contact.
  saveMs: number;
  persisted: boolean;
  error: string | null;
}

// Imports `count` new contacts into an empty contact store kept as the application keeps it (the
// IndexedDB database in chunks), under a key of its own that is removed afterwards.
export async function timeContactImport(count: number, now: () => number = () => performance.now()): Promise<ImportFigures> {
  const storage = createContactStorage(CONTACT_BENCH_KEY);
  await storage.removeItem(CONTACT_BENCH_KEY);
  const store = createContactStore(contactDatabaseBackend(storage));
  await store.persist.whenHydrated();
  const rows = Array.from({ length: count }, (_, index) => benchContactRow(index));
  const started = now();
  const result = store.getState().importContacts(rows, null, 'csv');
  const imported = now();
  let error: string | null = null;
  try {
    await store.persist.flush();
  } catch (caught) {
    error = caught instanceof Error ? `${caught.name}: ${caught.message}` : String(caught);
  }
  const saved = now();
  const reread = createContactStore(contactDatabaseBackend(storage));
  await reread.persist.whenHydrated();
  const persisted = error === null && reread.getState().contacts.length === count;
  await storage.removeItem(CONTACT_BENCH_KEY);
  if (result.imported !== count) throw new Error(`Imported ${result.imported} of ${count} contacts.`);
  return { contacts: count, importMs: imported - started, saveMs: saved - imported, persisted, error };
}

// ---- a stored report at the start ------------------------------------------------------------------

export interface SeededReport {
  campaignId: string;
  records: number;
  // Of them accepted today, by the sender of the campaign.
  sentToday: number;
}

// Stores, in the application's own stores, a campaign whose report holds `recordCount` records
// with rendered content (about 10 KB each), the first `sent` of them accepted now, as a run leaves
// them; and, when `contacts` is above 0, that many contacts. For the start-up benchmark, which
// then restarts the application with this profile.
export async function seedStoredReport(recordCount: number, sent: number, contacts = 0): Promise<SeededReport> {
  const [{ useDeliveryReportsStore }, { useCampaignStore }, { useContactStore }] = await Promise.all([
    import('../delivery/deliveryReportsStore'),
    import('../campaignDomain/campaignStore'),
    import('../contacts/contactStore'),
  ]);
  await Promise.all([useDeliveryReportsStore.persist.whenHydrated(), useCampaignStore.persist.whenHydrated(), useContactStore.persist.whenHydrated()]);
  if (contacts > 0) {
    useContactStore.getState().importContacts(Array.from({ length: contacts }, (_, index) => benchContactRow(index)), null, 'csv');
    await useContactStore.persist.flush();
  }
  const campaignId = useCampaignStore.getState().addCampaign({
    name: `Stored ${recordCount}`,
    templateId: null,
    templateName: 'Bench template',
    subject: 'Spring update',
    previewText: '',
    plainTextContent: 'Hello',
    htmlContent: '<p>Hello</p>',
    templateFormat: 'html',
    mergeTags: [],
    attachments: [],
    senderAccountId: provider.senderAccountId,
    senderName: provider.senderName,
    senderEmail: provider.senderEmail,
    sendingMode: 'single',
    senderPoolAccountIds: [provider.senderAccountId as string],
    senderRotationStrategy: 'round-robin',
    senderFailoverEnabled: true,
    contactListId: null,
    contactList: 'Bench list',
    recipientSnapshot: [],
    scheduledAt: null,
    scheduledTimezone: 'UTC',
  } as never);
  useCampaignStore.getState().updateCampaignStatus(campaignId, 'paused');
  await useCampaignStore.persist.flush();
  const tracker = new DeliveryTracker();
  const people = Array.from({ length: recordCount }, (_, index) => ({ id: `contact-${index}`, email: `recipient-${index}@example.com`, firstName: 'Recipient', lastName: String(index) }));
  const records = tracker.createRecords(campaignId, people, 3, provider);
  records.forEach((record, index) => {
    tracker.saveRenderedContent(record.id, {
      subject: `Spring update for Recipient ${index}`,
      plainText: `Hello Recipient ${index}, we are writing to share the latest updates.`,
      html: benchHtml(index),
      senderName: 'Bench Sender',
      deliveryMode: 'email',
      pdfEmailMessage: '',
      pdfFileName: '',
      pdfHtml: '',
      unresolvedTags: [],
      usedMergeTags: ['{{firstName}}', '{{lastName}}'],
    });
    if (index < sent) {
      tracker.markSending(record.id, provider);
      tracker.markSent(record.id, provider);
    }
  });
  useDeliveryReportsStore.getState().saveReport(campaignId, tracker.getByCampaign(campaignId), tracker.getSummary(campaignId));
  await useDeliveryReportsStore.persist.flush();
  return { campaignId, records: recordCount, sentToday: Math.min(sent, recordCount) };
}

// ---- the data folder's size with a sent campaign ----------------------------------------------------

// Watches the page's thread while `work` runs: the longest time between two turns of a chain of
// tasks, in ms.
async function longestGapDuring<T>(work: () => Promise<T>): Promise<{ result: T; maxGapMs: number }> {
  let maxGapMs = 0;
  let running = true;
  let last = performance.now();
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    const now = performance.now();
    maxGapMs = Math.max(maxGapMs, now - last);
    last = now;
    if (running) channel.port2.postMessage(null);
  };
  channel.port2.postMessage(null);
  try {
    const result = await work();
    return { result, maxGapMs };
  } finally {
    running = false;
    channel.port1.close();
  }
}

export interface SentCampaign {
  campaignId: string;
  records: number;
  saves: number;
  ms: number;
}

// A campaign of `recipientCount` recipients with personalised messages of about 10 KB, prepared
// and sent as a run does it, in the application's own stores: the report saved once prepared and
// after every `batch` accepted sends.
export async function seedSentCampaign(recipientCount: number, batch = 1000): Promise<SentCampaign> {
  const started = performance.now();
  const [{ useDeliveryReportsStore }, { useCampaignStore }, { personalisedContact, personalisedContent }] = await Promise.all([
    import('../delivery/deliveryReportsStore'),
    import('../campaignDomain/campaignStore'),
    import('../testing/deliveryFixtures'),
  ]);
  await Promise.all([useDeliveryReportsStore.persist.whenHydrated(), useCampaignStore.persist.whenHydrated()]);
  const people = Array.from({ length: recipientCount }, (_, index) => personalisedContact(index));
  const campaignId = useCampaignStore.getState().addCampaign({
    name: `Sent ${recipientCount}`,
    templateId: null,
    templateName: 'Spring update',
    subject: 'Spring update for {{firstName}} at {{company}}',
    previewText: '',
    plainTextContent: 'Hello {{firstName}} {{lastName}},',
    htmlContent: '<p>Hello {{firstName}} {{lastName}},</p>',
    templateFormat: 'html',
    mergeTags: ['city', 'company', 'email', 'firstName', 'lastName'],
    attachments: [],
    senderAccountId: provider.senderAccountId,
    senderName: provider.senderName,
    senderEmail: provider.senderEmail,
    sendingMode: 'single',
    senderPoolAccountIds: [provider.senderAccountId as string],
    senderRotationStrategy: 'round-robin',
    senderFailoverEnabled: true,
    contactListId: null,
    contactList: 'Bench list',
    recipientSnapshot: people.map((person) => ({ contactId: person.id, email: person.email, firstName: person.firstName, lastName: person.lastName, company: person.company, phone: '', jobTitle: '', country: '', city: person.city, tags: [] })),
    scheduledAt: null,
    scheduledTimezone: 'UTC',
  } as never);
  useCampaignStore.getState().updateCampaignStatus(campaignId, 'active');
  await useCampaignStore.persist.flush();
  const tracker = new DeliveryTracker();
  const records = tracker.createRecords(campaignId, people, 3, provider);
  records.forEach((record, index) => tracker.saveRenderedContent(record.id, personalisedContent(index)));
  const save = async () => {
    useDeliveryReportsStore.getState().saveReport(campaignId, tracker.getByCampaign(campaignId), tracker.getSummary(campaignId));
    await useDeliveryReportsStore.persist.flush();
  };
  await save();
  let saves = 1;
  for (let start = 0; start < records.length; start += batch) {
    for (const record of records.slice(start, start + batch)) {
      tracker.markSending(record.id, provider);
      tracker.markSent(record.id, provider);
    }
    await save();
    saves += 1;
  }
  useCampaignStore.getState().updateCampaignStatus(campaignId, 'completed');
  await useCampaignStore.persist.flush();
  return { campaignId, records: records.length, saves, ms: performance.now() - started };
}

// Deletes a campaign as the Campaigns page does, and waits until the stores have written it; the
// longest gap of the page's thread meanwhile.
export async function removeCampaign(campaignId: string): Promise<{ ms: number; maxGapMs: number; left: boolean }> {
  // Each step's time since the call, for a caller that watches a slow deletion.
  const steps: Array<[string, number]> = [];
  (window as unknown as { velmoraRemoveSteps: typeof steps }).velmoraRemoveSteps = steps;
  const called = performance.now();
  const step = (name: string) => steps.push([name, Math.round(performance.now() - called)]);
  const [{ campaignsController }, { useDeliveryReportsStore }, { useCampaignStore }] = await Promise.all([
    import('../campaigns/page'),
    import('../delivery/deliveryReportsStore'),
    import('../campaignDomain/campaignStore'),
  ]);
  step('imported');
  await Promise.all([useDeliveryReportsStore.persist.whenHydrated(), useCampaignStore.persist.whenHydrated()]);
  step('hydrated');
  const started = performance.now();
  const { maxGapMs } = await longestGapDuring(async () => {
    await campaignsController.remove(campaignId);
    step('removed');
    await useDeliveryReportsStore.persist.flush();
    step('reports stored');
    await useCampaignStore.persist.flush();
    step('campaigns stored');
  });
  const left = Object.hasOwn(useDeliveryReportsStore.getState().summaries, campaignId) || useCampaignStore.getState().campaigns.some((campaign) => campaign.id === campaignId);
  return { ms: performance.now() - started, maxGapMs, left };
}

// The stored report of a campaign made by `seedSentCampaign`, read as opening it does: its number
// of records and of accepted ones, and whether every record holds its message as it was rendered.
export async function checkSentCampaign(campaignId: string): Promise<{ records: number; sent: number; sameContent: boolean }> {
  const [{ useDeliveryReportsStore }, { personalisedContent }] = await Promise.all([import('../delivery/deliveryReportsStore'), import('../testing/deliveryFixtures')]);
  const report = await useDeliveryReportsStore.getState().loadReport(campaignId);
  const records = report?.records ?? [];
  const sameContent = records.every((record, index) => {
    const content = personalisedContent(index);
    return record.renderedHtml === content.html && record.renderedPlainText === content.plainText && record.renderedSubject === content.subject;
  });
  return { records: records.length, sent: records.filter((record) => record.status === 'sent').length, sameContent };
}

// The cost of reading one packed chunk of 25 personalised records, `runs` times: unpacking, and
// parsing its JSON text, in ms per chunk; and of packing it.
export async function timePackedChunk(runs = 50): Promise<Record<string, number>> {
  const [{ packText, unpackText }, { personalisedContact, personalisedContent }] = await Promise.all([import('../platform/storage/packedText'), import('../testing/deliveryFixtures')]);
  const tracker = new DeliveryTracker();
  const records = tracker.createRecords('campaign-chunk', Array.from({ length: 25 }, (_, index) => personalisedContact(index)), 3, provider);
  records.forEach((record, index) => tracker.saveRenderedContent(record.id, personalisedContent(index)));
  const text = JSON.stringify(tracker.getByCampaign('campaign-chunk'));
  let started = performance.now();
  let packed = '';
  for (let run = 0; run < runs; run += 1) packed = await packText(text);
  const packMs = (performance.now() - started) / runs;
  started = performance.now();
  for (let run = 0; run < runs; run += 1) await unpackText(packed);
  const unpackMs = (performance.now() - started) / runs;
  started = performance.now();
  for (let run = 0; run < runs; run += 1) JSON.parse(text);
  const parseMs = (performance.now() - started) / runs;
  // The same through a Response, which reads the stream natively.
  const bytes = new Uint8Array(packed.length - 1);
  for (let index = 1; index < packed.length; index += 1) bytes[index - 1] = packed.charCodeAt(index);
  started = performance.now();
  for (let run = 0; run < runs; run += 1) {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    if ((await new Response(stream).text()).length !== text.length) throw new Error('not the same text');
  }
  const responseUnpackMs = (performance.now() - started) / runs;
  started = performance.now();
  for (let run = 0; run < runs; run += 1) {
    const stream = new Blob([text]).stream().pipeThrough(new CompressionStream('deflate-raw'));
    await new Response(stream).arrayBuffer();
  }
  const responsePackMs = (performance.now() - started) / runs;
  return { packMs, unpackMs, parseMs, responseUnpackMs, responsePackMs, textLength: text.length, packedLength: packed.length };
}
