// Has every sender with verified mailbox sync scanned for bounces and replies, one sender at a
// time: a pass when the loop starts, and each later pass 60 s after the one before has ended. A
// pass reads the current account list before each sender, so senders added, changed or removed
// meanwhile are taken as they are now; it stops before its next sender when the loop stops. A pass
// waits for one sender at most MAILBOX_SYNC_WAIT_MS, then goes on with the others; that sender
// stays marked as syncing until its sync really ends.

import type { SenderAccount } from '../../senders';
import { systemTimers, type PageTimers } from './timers';

export const MAILBOX_SYNC_INTERVAL_MS = 60_000;
export const MAILBOX_SCAN_MESSAGES = 50;
// The core ends each scan within its session deadline (four times the 30 s IMAP time limit), and a
// sync runs its two scans side by side: a sync still running well after that is stuck elsewhere.
export const MAILBOX_SYNC_WAIT_MS = 150_000;

export interface MailboxSyncLoopOptions {
  accounts: () => readonly SenderAccount[];
  syncAccount: (account: SenderAccount, limit: number) => Promise<unknown>;
  // Senders whose sync is in progress, shared by every loop, so that a sender is never synced
  // twice at the same time (also by a loop of an earlier opening of the page).
  syncing: { has(id: string): boolean; add(id: string): void; remove(id: string): void };
  log?: (message: string, error: unknown) => void;
  timers?: PageTimers;
  intervalMs?: number;
  waitMs?: number;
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

  // True when `ended` settles within `ms`, false when the time runs out first.
  private endsWithin(ended: Promise<void>, ms: number): Promise<boolean> {
    return new Promise((resolve) => {
      const timer = this.timers.setTimeout(() => resolve(false), ms);
      void ended.then(() => {
        this.timers.clearTimeout(timer);
        resolve(true);
      });
    });
  }

  private async pass(generation: number): Promise<void> {
    const done = new Set<string>();
    while (this.current(generation)) {
      const account = this.options.accounts().find((candidate) => syncsMailbox(candidate) && !done.has(candidate.id));
      if (!account) break;
      done.add(account.id);
      if (this.options.syncing.has(account.id)) continue;
      this.options.syncing.add(account.id);
      const ended = Promise.resolve()
        .then(() => this.options.syncAccount(account, MAILBOX_SCAN_MESSAGES))
        .then(
          () => undefined,
          (error: unknown) => this.log(`Mailbox sync failed for ${account.email}:`, error),
        )
        .finally(() => this.options.syncing.remove(account.id));
      const waitMs = this.options.waitMs ?? MAILBOX_SYNC_WAIT_MS;
      if (!(await this.endsWithin(ended, waitMs))) {
        this.log(`Mailbox sync for ${account.email} did not end within ${waitMs / 1000} s; going on with the other senders:`, null);
      }
    }
    if (!this.current(generation)) return;
    this.timer = this.timers.setTimeout(() => {
      this.timer = null;
      void this.pass(generation);
    }, this.options.intervalMs ?? MAILBOX_SYNC_INTERVAL_MS);
  }
}
