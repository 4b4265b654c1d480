import { describe, expect, it } from 'vitest';
import { eligibleRecipients } from './eligibleRecipients';
import { contact } from '../../testing/orchestratorHarness';

describe('eligibleRecipients', () => {
  it.each([
    ['bounced', contact('x@example.com', { status: 'bounced' })],
    ['blocked', contact('x@example.com', { status: 'blocked' })],
    ['unsubscribed', contact('x@example.com', { status: 'unsubscribed' })],
    ['no dot after the @', contact('x@localhost')],
    ['blank address', contact('   ')],
    ['blank inside', contact('a b@example.com')],
    ['two @', contact('a@b@example.com')],
  ])('leaves out a contact: %s', (_, left) => {
    expect(eligibleRecipients([left])).toEqual([]);
  });

  it('keeps the first of two addresses that differ in case and blanks, normalised and copied', () => {
    const first = contact('  Ann@Example.COM ', { id: 'first' });
    const eligible = eligibleRecipients([first, contact('ann@example.com', { id: 'second' }), contact('bo@example.com', { id: 'third' })]);
    expect(eligible.map((entry) => [entry.id, entry.email])).toEqual([
      ['first', 'ann@example.com'],
      ['third', 'bo@example.com'],
    ]);
    expect(eligible[0].tags).toEqual(first.tags);
    expect(eligible[0].tags).not.toBe(first.tags);
    expect(eligible[0].listIds).not.toBe(first.listIds);
    expect(first.email).toBe('  Ann@Example.COM ');
  });
});
