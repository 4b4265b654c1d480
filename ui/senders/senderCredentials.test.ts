import { afterEach, describe, expect, it } from 'vitest';
import { installFakeCore, removeFakeCore } from '../testing/fakeCore';
import { deleteSendersWithCredentials, removeSenderCredential } from './senderCredentials';
import { senderAccount } from '../testing/senderFixtures';
import type { SenderAccount } from './types';

afterEach(removeFakeCore);

const gone = { success: true, message: 'removed', credentialExists: false };

describe('removing a sender secret', () => {
  it.each<[string, Partial<SenderAccount>, string]>([
    ['an SMTP sender', { connectionMethod: 'smtp' }, 'delete_smtp_credential'],
    ['a sender without a method', { connectionMethod: undefined }, 'delete_smtp_credential'],
    ['a Google sender', { connectionMethod: 'oauth', provider: 'gmail' }, 'delete_google_oauth_credential'],
    ['a Microsoft sender', { connectionMethod: 'oauth', provider: 'outlook' }, 'delete_microsoft_oauth_credential'],
    ['a Zoho sender', { connectionMethod: 'oauth', provider: 'zoho' }, 'delete_zoho_oauth_credential'],
  ])('%s', async (_name, overrides, command) => {
    const calls = installFakeCore(() => gone);
    await removeSenderCredential(senderAccount({ email: 'Sales@Example.com', ...overrides }));
    expect(calls.map((call) => call.cmd)).toEqual([command]);
    expect(JSON.stringify(calls[0].args)).toContain('"accountKey":"sales@example.com"');
  });

  it('an OAuth sender of another provider is refused without a command', async () => {
    const calls = installFakeCore(() => gone);
    await expect(removeSenderCredential(senderAccount({ connectionMethod: 'oauth', provider: 'yahoo' }))).rejects.toThrow(
      'Secure credential removal is not implemented for this OAuth provider yet.',
    );
    expect(calls).toEqual([]);
  });
});

describe('deleting several senders', () => {
  it('keeps the sender whose secret stays and deletes the others, one after another', async () => {
    const senders = ['first', 'second', 'third'].map((name) => senderAccount({ id: name, name, email: `${name}@example.com` }));
    const order: string[] = [];
    installFakeCore((_cmd, args) => {
      const key = (args.input as { accountKey: string }).accountKey;
      order.push(`remove ${key}`);
      if (key === 'second@example.com') throw new Error('Could not delete the SMTP password from secure storage: locked');
      return gone;
    });
    const failures = await deleteSendersWithCredentials(senders, (id) => order.push(`delete ${id}`));
    expect(order).toEqual([
      'remove first@example.com',
      'delete first',
      'remove second@example.com',
      'remove third@example.com',
      'delete third',
    ]);
    expect(failures).toEqual([
      { accountId: 'second', name: 'second', email: 'second@example.com', message: 'Could not delete the SMTP password from secure storage: locked' },
    ]);
  });
});
