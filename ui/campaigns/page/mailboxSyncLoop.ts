// Has every sender with verified mailbox sync scanned for bounces and replies, one sender at a
// time: a pass when the loop starts, and each later pass 60 s after the one before has ended. A
// pass reads the current account list before each sender, so senders added, changed or removed
// meanwhile are taken as they are now; it stops before its next sender when the loop stops.

import type { SenderAccount } from '../../accounts';
import { systemTimers, type PageTimers } from './timers';

export const MAILBOX_SYNC_INTERVAL_MS = 60_000;
export const MAILBOX_SCAN_MESSAGES = 50;

export interface MailboxSyncLoopOptions {
  accounts: () => readonly SenderAccount[];
  syncAccount: (account: SenderAccount, limit: number) => Promise<unknown>;
  // Senders whose sync is in progress, shared by every loop, so that a sender is never synced
  // twice at the same time (also by a loop of an earlier opening of the page).
  syncing: { has(id: string): boolean; add(id: string): void; remove(id: string): void };
  log?: (message: string, error: unknown) => void;
  timers?: PageTimers;
  intervalMs?: number;
}

export function syncsMailbox(account: SenderAccount): boolean {
  return account.imapEnabled === true && account.imapVerified === true;
}

export class MailboxSyncLoop {
  private running = false;
  // Each start begins a new generation; a pass of an earlier one ends before its next sender.
  private generation = 0;
  private timer: unknown = null;
  private readonly timers: PageTimers;
  private readonly log: (message: string, error: unknown) => void;

  constructor(private readonly options: MailboxSyncLoopOptions) {
    this.timers = options.timers ?? systemTimers;
    this.log = options.log ?? ((message, error) => console.error(message, error));
  }

  start(): void {
    if (this.running) return;
    this.running = true;
    this.generation += 1;
    void this.pass(this.generation);
  }

  stop(): void {
    this.running = false;
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = null;
  }

  private current(generation: number): boolean {
    return this.running && this.generation === generation;
  }

  private async pass(generation: number): Promise<void> {
    const done = new Set<string>();
    while (this.current(generation)) {
      const account = this.options.accounts().find((candidate) => syncsMailbox(candidate) && !done.has(candidate.id));
      if (!account) break;
      done.add(account.id);
      if (this.options.syncing.has(account.id)) continue;
      this.options.syncing.add(account.id);
      try {
        await this.options.syncAccount(account, MAILBOX_SCAN_MESSAGES);
      } catch (error) {
        this.log(`Mailbox sync failed for ${account.email}:`, error);
      } finally {
        this.options.syncing.remove(account.id);
      }
    }
    if (!this.current(generation)) return;
    this.timer = this.timers.setTimeout(() => {
      this.timer = null;
      void this.pass(generation);
    }, this.options.intervalMs ?? MAILBOX_SYNC_INTERVAL_MS);
  }
}
