import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { installFakeCore, removeFakeCore } from '../../testing/fakeCore';
import { senderAccount } from '../../testing/senderFixtures';
import { ZohoOAuthWizard } from './ZohoOAuthWizard';
import { reconnectOAuthSender } from '../../senders/oauth/oauthSenders';
import { signInFlowRunning } from '../../senders/oauth/signInFlows';

afterEach(() => {
  cleanup();
  removeFakeCore();
  vi.restoreAllMocks();
});

const report = { configured: true, builtInConfigured: true, customConfigured: true, customClientIdHint: '1234…', message: '', region: 'eu' };
const connection = {
  success: true,
  email: 'ann@example.com',
  name: 'Ann',
  providerAccountId: 'p-1',
  scopes: ['ZohoMail.messages.CREATE'],
  connectedAt: '2030-01-01T00:00:00Z',
  configurationSource: 'custom',
  message: 'Connected.',
  region: 'eu',
  apiBaseUrl: 'https://mail.zoho.eu',
};

// The core's sign-in commands wait until the test ends them, like a browser sign-in in progress.
function pendingSignIns() {
  const ends: Array<{ resolve: (value: unknown) => void; reject: (error: Error) => void }> = [];
  const calls = installFakeCore((cmd) => {
    if (cmd === 'get_zoho_oauth_configuration' || cmd === 'get_google_oauth_configuration') return report;
    if (cmd === 'connect_zoho_oauth' || cmd === 'connect_google_oauth')
      return new Promise((resolve, reject) => ends.push({ resolve, reject }));
    throw new Error(`Command ${cmd} not found`);
  });
  const signIns = () => calls.filter((call) => call.cmd.startsWith('connect_')).length;
  return { ends, signIns };
}

const zohoSender = senderAccount({ email: 'Ann@Example.com', provider: 'zoho', connectionMethod: 'oauth', oauthConnected: true, oauthConfigurationSource: 'custom' });
const gmailSender = senderAccount({ email: 'Ann@Example.com', provider: 'gmail', connectionMethod: 'oauth', oauthConnected: true });
const settle = () => act(async () => { await new Promise((resolve) => setTimeout(resolve, 0)); });

describe('one sign-in per provider', () => {
  it('refuses a second reconnection while the first runs, and allows one after it ended', async () => {
    const { ends, signIns } = pendingSignIns();
    const first = reconnectOAuthSender(zohoSender, 'Zoho Mail API');
    const second = await reconnectOAuthSender(zohoSender, 'Zoho Mail API');
    expect(second).toEqual({
      kind: 'failed',
      provider: 'zoho',
      alert: 'Velmora could not reconnect Zoho.\n\nA Zoho sign-in is already running. Finish it in the browser, or wait until it ends.',
    });
    await settle();
    expect(signIns()).toBe(1);
    expect(signInFlowRunning('zoho')).toBe(true);

    // Another provider has its own flow.
    const google = reconnectOAuthSender(gmailSender, 'Gmail API');
    await settle();
    expect(signIns()).toBe(2);

    ends[0].resolve(connection);
    expect((await first).kind).toBe('reconnected');
    expect(signInFlowRunning('zoho')).toBe(false);
    const third = reconnectOAuthSender(zohoSender, 'Zoho Mail API');
    await settle();
    expect(signIns()).toBe(3);
    ends[2].reject(new Error('The user denied access.'));
    expect((await third).alert).toBe('Velmora could not reconnect Zoho.\n\nThe user denied access.');
    expect(signInFlowRunning('zoho')).toBe(false);
    ends[1].resolve({ ...connection, configurationSource: 'velmora' });
    expect((await google).kind).toBe('reconnected');
  });

  it('a connect dialog refuses to start while a reconnection of its provider runs', async () => {
    const { ends, signIns } = pendingSignIns();
    const running = reconnectOAuthSender(zohoSender, 'Zoho Mail API');
    render(<ZohoOAuthWizard open onClose={() => undefined} onConnected={() => undefined} />);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Connect Zoho' }));
    await settle();
    expect(screen.getByText('A Zoho sign-in is already running. Finish it in the browser, or wait until it ends.')).toBeTruthy();
    expect(signIns()).toBe(1);
    ends[0].resolve(connection);
    await running;
  });

  it('shows the failure of a sign-in whose dialog was closed meanwhile', async () => {
    const { ends } = pendingSignIns();
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    const onConnected = vi.fn();
    const view = render(<ZohoOAuthWizard open onClose={() => undefined} onConnected={onConnected} />);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Connect Zoho' }));
    await settle();
    view.rerender(<ZohoOAuthWizard open={false} onClose={() => undefined} onConnected={onConnected} />);
    ends[0].reject(new Error('Zoho sign-in timed out after 5 minutes.'));
    await settle();
    await settle();
    expect(alert).toHaveBeenCalledWith('Zoho sign-in timed out after 5 minutes.');
    expect(onConnected).not.toHaveBeenCalled();
    expect(signInFlowRunning('zoho')).toBe(false);

    // The same when the page holding the dialog is left meanwhile.
    view.rerender(<ZohoOAuthWizard open onClose={() => undefined} onConnected={onConnected} />);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Connect Zoho' }));
    await settle();
    view.unmount();
    ends[1].reject(new Error('Zoho authorization failed.'));
    await settle();
    await settle();
    expect(alert).toHaveBeenLastCalledWith('Zoho authorization failed.');
  });
});
