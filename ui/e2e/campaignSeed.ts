// Page tests: campaigns and their delivery reports put in the page's own database as an older
// version kept them (the stores bring them up to date when they load them). Call it once the page
// has loaded, then reload.
import type { Page } from '@playwright/test';

export async function seedCampaignsAndReports(page: Page, campaigns: unknown[], reports: Record<string, unknown>): Promise<void> {
  await page.evaluate(async (seed) => {
    const db = await new Promise<IDBDatabase>((resolve, reject) => {
      const request = indexedDB.open('velmora-persistent-storage', 1);
      request.onupgradeneeded = () => {
        if (!request.result.objectStoreNames.contains('persisted-state')) request.result.createObjectStore('persisted-state');
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    await new Promise<void>((resolve, reject) => {
      const transaction = db.transaction('persisted-state', 'readwrite');
      const store = transaction.objectStore('persisted-state');
      store.clear();
      store.put(JSON.stringify({ state: { campaigns: seed.campaigns }, version: 8 }), 'velmora-campaign-storage');
      // An older version: the store completes the records and recomputes the summaries.
      store.put(
        JSON.stringify({ state: { reports: seed.reports, processedMailboxEventIds: [], processedReplyEventIds: [] }, version: 7 }),
        'velmora-delivery-reports',
      );
      transaction.oncomplete = () => resolve();
      transaction.onerror = () => reject(transaction.error);
    });
    db.close();
  }, { campaigns, reports });
}
