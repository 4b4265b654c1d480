// Test page: times the delivery-report and contact stores at scale in the real web view.
//   benchBatchSave(records, runs = 9, chunkSize = 25): the save after one batch of 10 sends into a report of `records`
//     records with about 10 KB of rendered HTML each (median of the runs in ms, with the database
//     transaction's share and size, and every run);
//   benchBatchSavesSideBySide(records[], runs = 9, chunkSize = 25): the same for reports of several sizes, each
//     in a database of its own, saved turn by turn (one figure set per size, in order);
//   benchImport(n): the import of n new contacts into the contact store, with its save to the
//     database, and whether a fresh store reads them all back;
//   seedStoredReport(records, sent, contacts = 0): a campaign with a stored report of `records`
//     records (the first `sent` accepted now) and `contacts` contacts, in the application's own
//     stores (they stay: the start-up benchmark restarts with them).
//   seedSentCampaign(recipients, batch = 1000): a campaign with personalised messages of about
//     10 KB, prepared and sent in the application's own stores (its report saved after each batch).
//   removeCampaign(campaignId): deletes it as the Campaigns page does; the longest gap meanwhile;
//   checkSentCampaign(campaignId): reads its report back and checks every record's message;
//   timePackedChunk(runs = 50): the cost of packing and unpacking one chunk of 25 such records.
// The first three work under keys of their own and remove their data afterwards.

import { checkSentCampaign, timePackedChunk, removeCampaign, seedSentCampaign, seedStoredReport, timeBatchSave, timeBatchSavesSideBySide, timeContactImport, type BatchSaveFigures, type ImportFigures, type SeededReport, type SentCampaign } from './deliveryBench';

export interface DeliveryTestApi {
  benchBatchSave(records: number, runs?: number, chunkSize?: number): Promise<BatchSaveFigures>;
  benchBatchSavesSideBySide(records: number[], runs?: number, chunkSize?: number): Promise<BatchSaveFigures[]>;
  benchImport(count: number): Promise<ImportFigures>;
  seedStoredReport(records: number, sent: number, contacts?: number): Promise<SeededReport>;
  seedSentCampaign(recipients: number, batch?: number): Promise<SentCampaign>;
  removeCampaign(campaignId: string): Promise<{ ms: number; maxGapMs: number; left: boolean }>;
  checkSentCampaign(campaignId: string): Promise<{ records: number; sent: number; sameContent: boolean }>;
  timePackedChunk(runs?: number): ReturnType<typeof timePackedChunk>;
}

const api: DeliveryTestApi = {
  benchBatchSave: (records, runs, chunkSize) => timeBatchSave(records, runs, chunkSize),
  benchBatchSavesSideBySide: (records, runs, chunkSize) => timeBatchSavesSideBySide(records, runs, chunkSize),
  benchImport: (count) => timeContactImport(count),
  seedStoredReport: (records, sent, contacts) => seedStoredReport(records, sent, contacts),
  seedSentCampaign: (recipients, batch) => seedSentCampaign(recipients, batch),
  removeCampaign: (campaignId) => removeCampaign(campaignId),
  checkSentCampaign: (campaignId) => checkSentCampaign(campaignId),
  timePackedChunk: (runs) => timePackedChunk(runs),
};

(window as unknown as { velmoraTest: DeliveryTestApi }).velmoraTest = api;
document.body.dataset.ready = 'true';
