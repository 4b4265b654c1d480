import { beforeEach, describe, expect, it } from 'vitest';
import { createDeliveryReportsStore } from './deliveryReportsStore';
import { summarizeDeliveries } from './deliverySummary';
import { onBeforeQuit, settleBeforeQuit } from '../platform/beforeQuit';
import { databaseEntries, deferred, freshStorage } from '../testing/storage';

beforeEach(() => freshStorage());

const HEAD = 'velmora-delivery-reports/campaign-q';

describe('before the application quits', () => {
  it('is what the shell calls; it runs the tasks first and then stores what they changed', async () => {
    const store = createDeliveryReportsStore();
    await store.persist.whenHydrated();
    const gate = deferred<void>();
    const remove = onBeforeQuit(async () => {
      await gate.promise;
      store.getState().saveReport('campaign-q', [], summarizeDeliveries([]));
    });
    try {
      let settled = false;
      const settling = window.velmoraBeforeQuit!().then(() => (settled = true));
      await new Promise((resolve) => setTimeout(resolve, 10));
      expect(settled).toBe(false);
      gate.resolve();
      await settling;
      expect((await databaseEntries()).has(HEAD)).toBe(true);
    } finally {
      remove();
    }
  });

  it('a task that does not settle in time is left behind, and the stores are flushed all the same', async () => {
    const store = createDeliveryReportsStore();
    await store.persist.whenHydrated();
    const remove = onBeforeQuit(() => new Promise<void>(() => undefined));
    try {
      store.getState().saveReport('campaign-q', [], summarizeDeliveries([]));
      const started = Date.now();
      await settleBeforeQuit(30);
      expect(Date.now() - started).toBeLessThan(1000);
      expect((await databaseEntries()).has(HEAD)).toBe(true);
    } finally {
      remove();
    }
  });
});
