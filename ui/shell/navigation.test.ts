import { describe, expect, it } from 'vitest';
import { navigationItem, navigationItems, userInitials } from './navigation';

describe('navigationItems', () => {
  it('lists the eleven pages in sidebar order, each once', () => {
    expect(navigationItems.map((item) => item.id)).toEqual([
      'home',
      'campaigns',
      'contacts',
      'accounts',
      'warmup',
      'ai-studio',
      'call-center',
      'analytics',
      'sender-health',
      'templates',
      'settings',
    ]);
    expect(navigationItem('call-center')).toMatchObject({ label: 'Call Center', description: 'Agents, calls and follow-ups' });
    expect(navigationItem('accounts').label).toBe('Sender Accounts');
  });
});

describe('userInitials', () => {
  it.each([
    ['Velmora User', 'VU'],
    ['velmora', 'V'],
    ['  ada   king  lovelace ', 'AL'],
    ['', ''],
    ['émile zola', 'ÉZ'],
  ])('%s gives %s', (label, expected) => {
    expect(userInitials(label)).toBe(expected);
  });
});
