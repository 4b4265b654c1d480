import { describe, expect, it } from 'vitest';
import { SenderRotation, senderPoolOf, startingCapacity } from './senderRotation';
import { sender } from '../../testing/orchestratorHarness';

describe('senderRotation', () => {
  it('builds the pool from the primary sender and the pool, one entry per id, the later record winning', () => {
    const pool = senderPoolOf(sender('a'), [sender('b'), sender('a', { name: 'A again' }), sender('c'), sender('b', { dailyLimit: 7 })]);
    expect(pool.map((account) => account.id)).toEqual(['a', 'b', 'c']);
    expect(pool[0].name).toBe('A again');
    expect(pool[1].dailyLimit).toBe(7);
  });

  it.each([
    [10, 3, 7],
    [10, 12, 0],
    [5, 5, 0],
  ])('starts with max(0, %i - %i) = %i', (dailyLimit, sentToday, expected) => {
    expect(startingCapacity(sender('a', { dailyLimit, sentToday }))).toBe(expected);
  });

  it('never returns a slot above the starting capacity and skips senders that are not ready', () => {
    let bReady = true;
    const rotation = new SenderRotation([sender('a', { dailyLimit: 1 }), sender('b')], 'round-robin', (account) => account.id !== 'b' || bReady);
    rotation.release(0);
    expect(rotation.remaining(0)).toBe(1);
    expect(rotation.reserve(0)).toBe(true);
    expect(rotation.reserve(0)).toBe(false);
    bReady = false;
    expect(rotation.candidates()).toEqual([]);
    expect(rotation.reserve(1)).toBe(false);
    rotation.release(0);
    expect(rotation.candidates()).toEqual([0]);
  });
});
