import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { installFakeCore, removeFakeCore, type RecordedCall } from '../../testing/fakeCore';
import { MISSING_SMTP_CREDENTIAL_MESSAGE, useSmtpCredentialStore } from '../../senders/credentialState';
import { SecureCredentialService } from '../../senders/mailCommands';
import { senderAccount } from '../../testing/senderFixtures';
import { SendTestEmailModal } from './SendTestEmailModal';

const NOT_READY = 'This sender account is not ready for provider delivery. Verify or reconnect it first.';
const sender = senderAccount({ name: 'Sales', email: 'sales@example.com', smtpHost: 'smtp.example.com', smtpPort: 587 });

// The keyring as the fake core keeps it; the sends it was asked for.
let keyring: Set<string>;
let calls: RecordedCall[];

beforeEach(() => {
  keyring = new Set();
  useSmtpCredentialStore.setState({ stored: {} });
  calls = installFakeCore((cmd, args) => {
    const input = (args.input ?? {}) as { accountKey?: string };
    if (cmd === 'save_smtp_credential') keyring.add(input.accountKey ?? '');
    else if (cmd === 'has_smtp_credential') return { success: true, message: '', credentialExists: keyring.has(input.accountKey ?? '') };
    else if (cmd === 'send_saved_smtp_test_email') return { success: true, message: 'Email accepted by the SMTP server.', serverResponse: '250 Ok' };
    else throw new Error(`unexpected ${cmd}`);
    return { success: true, message: '', credentialExists: true };
  });
});

afterEach(() => {
  cleanup();
  removeFakeCore();
});

const sendButton = () => screen.getByRole('button', { name: 'Send test email' }) as HTMLButtonElement;
const dialogText = () => screen.getByRole('dialog').textContent ?? '';
const sends = () => calls.filter((call) => call.cmd === 'send_saved_smtp_test_email');

describe("the send-test dialog reads the sender's stored password from the one credential record", () => {
  it('asks on opening; a missing password is shown and nothing is sent until the password is stored again', async () => {
    render(<SendTestEmailModal account={sender} onClose={vi.fn()} />);
    await waitFor(() => expect(dialogText()).toContain(MISSING_SMTP_CREDENTIAL_MESSAGE));
    expect(calls.map((call) => call.cmd)).toEqual(['has_smtp_credential']);
    expect(sendButton().disabled).toBe(true);
    // A forced submit is refused without a send.
    fireEvent.submit(sendButton().closest('form') as HTMLFormElement);
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe(NOT_READY));
    expect(sends()).toHaveLength(0);

    await act(async () => {
      await SecureCredentialService.save('sales@example.com', 'secret');
    });
    expect(dialogText()).not.toContain(MISSING_SMTP_CREDENTIAL_MESSAGE);
    expect(sendButton().disabled).toBe(false);
    fireEvent.click(sendButton());
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('Email accepted by the SMTP server.'));
    expect(sends()).toHaveLength(1);
  });

  it('a sender whose password is stored is ready at once; one whose password goes missing while open is not', async () => {
    keyring.add('sales@example.com');
    render(<SendTestEmailModal account={sender} onClose={vi.fn()} />);
    await waitFor(() => expect(calls.map((call) => call.cmd)).toEqual(['has_smtp_credential']));
    expect(sendButton().disabled).toBe(false);
    expect(dialogText()).not.toContain(MISSING_SMTP_CREDENTIAL_MESSAGE);

    keyring.clear();
    await act(async () => {
      await SecureCredentialService.exists('sales@example.com');
    });
    expect(dialogText()).toContain(MISSING_SMTP_CREDENTIAL_MESSAGE);
    expect(sendButton().disabled).toBe(true);
  });

  it('an OAuth sender is not asked about an SMTP password', async () => {
    const oauth = senderAccount({ connectionMethod: 'oauth', provider: 'zoho', oauthConnected: true, oauthProviderAccountId: 'z-1' });
    useSmtpCredentialStore.setState({ stored: { [oauth.email.toLowerCase()]: false } });
    render(<SendTestEmailModal account={oauth} onClose={vi.fn()} />);
    expect(sendButton().disabled).toBe(false);
    expect(dialogText()).not.toContain(MISSING_SMTP_CREDENTIAL_MESSAGE);
    expect(calls).toHaveLength(0);
  });
});
