// The sender pool of one run: which senders may take the next recipient, in the order of the
// campaign's rotation strategy, and each sender's remaining daily capacity as the run counts it.
// The run never reads the sender store again; the capacity starts from the account records it
// was given.

import type { SenderAccount } from '../../senders';
import type { SenderRotationStrategy } from '../types';

interface PoolEntry {
  account: SenderAccount;
  capacity: number;
  // The capacity the run started with; a returned slot never lifts it above this.
  limit: number;
  // Sends in a row that could not reach the sender's server, with nothing answered by it while
  // each of them waited.
  unreachableStreak: number;
  // How many answers the sender's server has given in this run (any answer: accepted, refused, or
  // a dialogue cut off after the message); a send notes it when it starts.
  answers: number;
  // Taken out of the run after too many of those: every send to it would wait for its time-out.
  rested: boolean;
}

// Unreachable sends in a row after which a sender rests for the rest of the run. A send counts
// only when the sender's server answered nothing at all while it waited: sends dropped while
// others of the same server were answered say the server is alive, not gone.
export const UNREACHABLE_SENDS_BEFORE_REST = 2;

export function startingCapacity(account: SenderAccount): number {
  const left = Math.floor(account.dailyLimit - account.sentToday);
  return Number.isFinite(left) ? Math.max(0, left) : 0;
}

// The primary sender followed by the pool, one entry per account id in order of first appearance
// (a repeated id takes the later record).
export function senderPoolOf(primary: SenderAccount, pool: readonly SenderAccount[]): SenderAccount[] {
  const byId = new Map<string, SenderAccount>();
  for (const account of [primary, ...pool]) byId.set(account.id, account);
  return [...byId.values()];
}

export class SenderRotation {
  private readonly entries: PoolEntry[];
  private pointer = 0;

  constructor(
    pool: readonly SenderAccount[],
    private readonly strategy: SenderRotationStrategy,
    private readonly isReady: (account: SenderAccount) => boolean,
  ) {
    this.entries = pool.map((account) => {
      const capacity = startingCapacity(account);
      return { account, capacity, limit: capacity, unreachableStreak: 0, answers: 0, rested: false };
    });
  }

  get size(): number {
    return this.entries.length;
  }

  account(index: number): SenderAccount {
    return this.entries[index].account;
  }

  remaining(index: number): number {
    return this.entries[index].capacity;
  }

  private available(index: number): boolean {
    const entry = this.entries[index];
    return entry.capacity > 0 && !entry.rested && this.isReady(entry.account);
  }

  // Pool positions of the senders that may take a recipient now, in the strategy's order.
  candidates(): number[] {
    const count = this.entries.length;
    if (count === 0) return [];
    const inPoolOrder = this.entries.map((_, index) => index).filter((index) => this.available(index));
    switch (this.strategy) {
      case 'highest-remaining':
        // Array.prototype.sort is stable: equal capacities keep pool order.
        return inPoolOrder.sort((a, b) => this.entries[b].capacity - this.entries[a].capacity);
      case 'fill-one-first': {
        const first = this.pointer % count;
        const rest = inPoolOrder.filter((index) => index !== first);
        return inPoolOrder.includes(first) ? [first, ...rest] : rest;
      }
      default: {
        const order: number[] = [];
        for (let step = 0; step < count; step += 1) {
          const index = (this.pointer + step) % count;
          if (this.available(index)) order.push(index);
        }
        return order;
      }
    }
  }

  // Takes one slot of the sender's capacity; false when it has none left or is not ready.
  reserve(index: number): boolean {
    if (!this.available(index)) return false;
    this.entries[index].capacity -= 1;
    if (this.strategy === 'round-robin') this.pointer = (index + 1) % this.entries.length;
    return true;
  }

  // Gives back a slot taken for a send that did not go out.
  release(index: number): void {
    const entry = this.entries[index];
    entry.capacity = Math.min(entry.limit, entry.capacity + 1);
  }

  // The sender takes no more recipients in this run.
  exhaust(index: number): void {
    this.entries[index].capacity = 0;
  }

  // The sender's answers so far: a send notes it as it starts, to tell `unreachable` whether the
  // server answered anything while the send waited.
  answersOf(index: number): number {
    return this.entries[index].answers;
  }

  // After a send that could not reach the sender's server, which had given `answersAtStart`
  // answers when the send began; true when this rested the sender.
  unreachable(index: number, answersAtStart: number): boolean {
    const entry = this.entries[index];
    // The server answered other sends meanwhile: it is alive, this send was only unlucky.
    if (entry.answers > answersAtStart) return false;
    entry.unreachableStreak += 1;
    if (entry.rested || entry.unreachableStreak < UNREACHABLE_SENDS_BEFORE_REST) return false;
    entry.rested = true;
    return true;
  }

  // After a send the sender's server answered, whatever the answer.
  answered(index: number): void {
    const entry = this.entries[index];
    entry.unreachableStreak = 0;
    entry.answers += 1;
  }

  // The senders resting for the rest of the run that would otherwise still take recipients.
  restedSenders(): SenderAccount[] {
    return this.entries.filter((entry) => entry.rested && entry.capacity > 0 && this.isReady(entry.account)).map((entry) => entry.account);
  }

  // After an accepted send: "fill-one-first" moves on once the sender is used up.
  accepted(index: number): void {
    this.answered(index);
    if (this.strategy === 'fill-one-first' && this.entries[index].capacity === 0) {
      this.pointer = (index + 1) % this.entries.length;
    }
  }
}
