// The orchestrator's in-memory queue: one item per campaign run with its phase and counts. An
// operation on a campaign acts on the campaign's first item and does nothing when it has none.

import type { QueueItem, QueueItemStatus } from './deliveryTypes';

function copyItem(item: QueueItem): QueueItem {
  return { ...item };
}

export function queueProgress(processed: number, total: number): number {
  if (total <= 0) return 100;
  return Math.min(100, Math.max(0, Math.round((processed * 100) / total)));
}

export class QueueManager {
  private items: QueueItem[] = [];

  private first(campaignId: string): QueueItem | undefined {
    return this.items.find((item) => item.campaignId === campaignId);
  }

  private change(campaignId: string, change: (item: QueueItem) => void): void {
    const item = this.first(campaignId);
    if (item) change(item);
  }

  enqueue(campaign: { id: string; recipientCount: number }): QueueItem {
    const item: QueueItem = {
      campaignId: campaign.id,
      status: 'queued',
      queuedAt: new Date().toISOString(),
      progress: 0,
      processedRecipients: 0,
      totalRecipients: campaign.recipientCount,
      failedRecipients: 0,
      retryCount: 0,
    };
    this.items.push(item);
    return copyItem(item);
  }

  getQueue(): QueueItem[] {
    return this.items.map(copyItem);
  }

  // A copy of the campaign's first item, if any.
  getItem(campaignId: string): QueueItem | undefined {
    const item = this.first(campaignId);
    return item ? copyItem(item) : undefined;
  }

  private setStatus(campaignId: string, status: QueueItemStatus): void {
    this.change(campaignId, (item) => (item.status = status));
  }

  start(campaignId: string): void {
    this.change(campaignId, (item) => {
      item.status = 'preparing';
      item.startedAt = new Date().toISOString();
    });
  }

  markSending(campaignId: string): void {
    this.setStatus(campaignId, 'sending');
  }

  pause(campaignId: string): void {
    this.setStatus(campaignId, 'paused');
  }

  resume(campaignId: string): void {
    this.setStatus(campaignId, 'queued');
  }

  fail(campaignId: string): void {
    this.change(campaignId, (item) => {
      item.status = 'failed';
      item.retryCount += 1;
    });
  }

  complete(campaignId: string): void {
    this.change(campaignId, (item) => {
      item.status = 'completed';
      item.completedAt = new Date().toISOString();
      item.progress = 100;
    });
  }

  remove(campaignId: string): void {
    this.items = this.items.filter((item) => item.campaignId !== campaignId);
  }

  updateProgress(campaignId: string, processed: number, failed: number): void {
    this.change(campaignId, (item) => {
      item.processedRecipients = processed;
      item.failedRecipients = failed;
      item.progress = queueProgress(processed, item.totalRecipients);
    });
  }
}
