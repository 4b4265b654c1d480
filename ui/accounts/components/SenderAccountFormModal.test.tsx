import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { installFakeCore, removeFakeCore, type RecordedCall } from '../../testing/fakeCore';
import { senderAccount } from '../../testing/senderFixtures';
import type { AccountActionResult, SenderAccount, SenderAccountInput } from '../../senders/types';
import { useSenderAccountsStore } from '../../senders/senderAccountsStore';
import { SenderAccountFormModal } from './SenderAccountFormModal';

afterEach(() => {
  cleanup();
  removeFakeCore();
});

const smtpOk = { success: true, message: 'SMTP connection established successfully.', serverResponse: null };
const credential = (exists: boolean) => ({ success: true, message: '', credentialExists: exists });

// A sender with a stored password, mailbox sync off.
const stored = senderAccount({ id: 'account-1', email: 'old@example.com', smtpUsername: 'old@example.com', smtpHost: 'smtp.example.com' });

type Answer = unknown | ((args: Record<string, unknown>) => unknown);

function core(answers: Record<string, Answer>, log: string[] = []): RecordedCall[] {
  return installFakeCore((cmd, args) => {
    log.push(cmd);
    if (!(cmd in answers)) throw new Error(`Command ${cmd} not found`);
    const answer = answers[cmd];
    return typeof answer === 'function' ? (answer as (a: Record<string, unknown>) => unknown)(args) : answer;
  });
}

function open(account: SenderAccount | null, onSubmit: (input: SenderAccountInput) => AccountActionResult = () => ({ success: true }), onClose = vi.fn()) {
  const submit = vi.fn(onSubmit);
  const view = render(<SenderAccountFormModal open account={account} onClose={onClose} onSubmit={submit} />);
  return { ...view, submit, onClose };
}

const field = (name: string) => screen.getByLabelText(name) as HTMLInputElement;
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const type = (name: string, value: string) => fireEvent.change(field(name), { target: { value } });
const commands = (calls: RecordedCall[]) => calls.map((call) => call.cmd);

describe('editing a sender with a stored password', () => {
  it('tests the stored password without asking for it again', async () => {
    const calls = core({ has_smtp_credential: credential(true), test_saved_smtp_connection: smtpOk });
    const { submit, onClose } = open(stored);
    await screen.findByRole('button', { name: 'Test saved SMTP connection' });
    expect(field('Password / app password').placeholder).toBe('Stored securely');
    expect(calls[0]).toEqual({ cmd: 'has_smtp_credential', args: { input: { accountKey: 'old@example.com' } } });

    fireEvent.click(button('Test saved SMTP connection'));
    await screen.findByText('SMTP connection verified and the credential was stored securely.');
    expect(commands(calls)).toEqual(['has_smtp_credential', 'test_saved_smtp_connection']);
    expect(calls[1].args).toMatchObject({ accountKey: 'old@example.com', configuration: { host: 'smtp.example.com', password: '' } });

    fireEvent.click(button('Save changes'));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(submit.mock.calls[0][0]).toMatchObject({ email: 'old@example.com', smtpVerified: true, smtpHost: 'smtp.example.com' });
  });

  it('never sends the stored password to a host it was not accepted by', async () => {
    const calls = core({ has_smtp_credential: credential(true), test_saved_smtp_connection: smtpOk });
    open(stored);
    await screen.findByRole('button', { name: 'Test saved SMTP connection' });

    type('SMTP host *', 'smtp.attacker.example');
    expect(field('Password / app password').placeholder).toBe('Enter SMTP password');
    expect(screen.getByText(/The SMTP host changed\. Enter the password again/)).toBeTruthy();
    fireEvent.click(button('Test and securely save connection'));
    expect(await screen.findByText('Enter the SMTP password or app password before testing the connection.')).toBeTruthy();
    expect(commands(calls)).toEqual(['has_smtp_credential']);

    // The same server written differently is still the server that accepted it.
    type('SMTP host *', ' SMTP.Example.com ');
    fireEvent.click(button('Test saved SMTP connection'));
    await screen.findByText('SMTP connection verified and the credential was stored securely.');
    expect(commands(calls)).toEqual(['has_smtp_credential', 'test_saved_smtp_connection']);
  });

  it('a late answer about another sender is dropped', async () => {
    let answerFirst: (value: unknown) => void = () => undefined;
    core({
      has_smtp_credential: (args: Record<string, unknown>) =>
        (args.input as { accountKey: string }).accountKey === 'old@example.com'
          ? new Promise((resolve) => {
              answerFirst = resolve;
            })
          : credential(false),
    });
    const { rerender } = open(stored);
    const other = senderAccount({ id: 'account-2', email: 'other@example.com', smtpUsername: 'other@example.com' });
    rerender(<SenderAccountFormModal open account={other} onClose={() => undefined} onSubmit={() => ({ success: true })} />);
    await screen.findByRole('button', { name: 'Test and securely save connection' });
    await act(async () => answerFirst(credential(true)));
    expect(screen.queryByRole('button', { name: 'Test saved SMTP connection' })).toBeNull();
    expect(field('Password / app password').placeholder).toBe('Enter SMTP password');
  });

  it('an unreadable credential store shows its error', async () => {
    core({
      has_smtp_credential: () => {
        throw new Error('Could not read the SMTP password from secure storage: locked');
      },
    });
    open(stored);
    expect(await screen.findByText('Could not read the SMTP password from secure storage: locked')).toBeTruthy();
  });
});

describe('adding a sender', () => {
  it('one typed character after a successful test voids it, and saving is refused', async () => {
    const calls = core({ test_smtp_connection: smtpOk, save_smtp_credential: credential(true) });
    const { submit } = open(null);
    type('Account name *', 'Sales');
    type('Sender email *', 'sales@example.com');
    fireEvent.change(screen.getByLabelText('Provider'), { target: { value: 'smtp' } });
    type('SMTP host *', 'smtp.example.com');
    type('Password / app password', 'secret');
    fireEvent.click(button('Test and securely save connection'));
    await screen.findByText('SMTP connection verified and the credential was stored securely.');
    expect(commands(calls)).toEqual(['test_smtp_connection', 'save_smtp_credential']);
    expect(field('Password / app password').value).toBe('');
    expect(screen.getByText('SMTP connection verified')).toBeTruthy();

    type('Password / app password', 'x');
    fireEvent.click(button('Add sender account'));
    expect(await screen.findByText('Test and verify the SMTP connection before saving this sender account.')).toBeTruthy();
    expect(submit).not.toHaveBeenCalled();
  });

  it('an address another sender uses is refused before anything is tested or stored', async () => {
    // The real store holds the first sender; its stored password must stay its own.
    const added = useSenderAccountsStore.getState().addAccount({ ...senderAccount({ email: 'sales@example.com' }), email: ' Sales@Example.com ' });
    expect(added.success).toBe(true);
    const first = useSenderAccountsStore.getState().accounts.find((account) => account.email === 'sales@example.com')!;
    try {
      const calls = core({ test_smtp_connection: smtpOk, save_smtp_credential: credential(true) });
      open(null);
      type('Account name *', 'Sales again');
      type('Sender email *', 'SALES@example.com ');
      fireEvent.change(screen.getByLabelText('Provider'), { target: { value: 'smtp' } });
      type('SMTP host *', 'smtp.example.com');
      type('Password / app password', 'another secret');
      fireEvent.click(button('Test and securely save connection'));
      expect(await screen.findByText('This sender email already exists.')).toBeTruthy();
      expect(commands(calls)).toEqual([]);
      cleanup();

      // Editing the sender itself is no duplicate.
      const editCalls = core({ has_smtp_credential: credential(true), test_smtp_connection: smtpOk, save_smtp_credential: credential(true) });
      open(first);
      await screen.findByRole('button', { name: 'Test saved SMTP connection' });
      type('Password / app password', 'new secret');
      fireEvent.click(button('Test and securely save connection'));
      await screen.findByText('SMTP connection verified and the credential was stored securely.');
      expect(commands(editCalls)).toEqual(['has_smtp_credential', 'test_smtp_connection', 'save_smtp_credential']);
    } finally {
      useSenderAccountsStore.getState().deleteAccount(first.id);
    }
  });

  it('a refusal of the page stays in the form', async () => {
    core({});
    const { submit, onClose } = open(null, () => ({ success: false, message: 'This sender email already exists.' }));
    type('Account name *', 'Sales');
    type('Sender email *', 'sales@example.com');
    fireEvent.click(screen.getByRole('switch', { name: 'SMTP sending' }));
    fireEvent.click(button('Add sender account'));
    expect(await screen.findByText('This sender email already exists.')).toBeTruthy();
    expect(submit.mock.calls[0][0]).toMatchObject({ smtpEnabled: false, smtpVerified: false });
    expect(submit.mock.calls[0][0]).not.toHaveProperty('smtpHost');
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe('a sender whose address changes', () => {
  function renamingCore(log: string[], deleteAnswer: Answer = credential(false)): RecordedCall[] {
    return core(
      {
        has_smtp_credential: credential(true),
        test_smtp_connection: smtpOk,
        save_smtp_credential: credential(true),
        delete_smtp_credential: deleteAnswer,
      },
      log,
    );
  }

  async function renameAndTest() {
    await screen.findByRole('button', { name: 'Test saved SMTP connection' });
    type('Sender email *', 'new@example.com');
    expect(field('SMTP username *').value).toBe('new@example.com');
    type('Password / app password', 'secret');
    fireEvent.click(button('Test and securely save connection'));
    await screen.findByText('SMTP connection verified and the credential was stored securely.');
  }

  it('keeps the old password when the dialog is closed without saving', async () => {
    const calls = renamingCore([]);
    const { onClose, submit } = open(stored);
    await renameAndTest();
    fireEvent.click(button('Cancel'));
    fireEvent.click(button('Discard changes'));
    expect(onClose).toHaveBeenCalled();
    expect(submit).not.toHaveBeenCalled();
    expect(commands(calls)).toEqual(['has_smtp_credential', 'test_smtp_connection', 'save_smtp_credential']);
    expect(calls[2].args).toMatchObject({ input: { accountKey: 'new@example.com', password: 'secret', smtp: { host: 'smtp.example.com' } } });
  });

  it('removes the old password only after the renamed sender was saved', async () => {
    const log: string[] = [];
    const calls = renamingCore(log);
    const { onClose } = open(stored, (input) => {
      log.push(`submit ${input.email}`);
      return { success: true };
    });
    await renameAndTest();
    fireEvent.click(button('Save changes'));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(log.slice(-2)).toEqual(['submit new@example.com', 'delete_smtp_credential']);
    expect(calls.at(-1)).toEqual({ cmd: 'delete_smtp_credential', args: { input: { accountKey: 'old@example.com' } } });
  });

  it('a refused save removes nothing', async () => {
    const calls = renamingCore([]);
    const { onClose } = open(stored, () => ({ success: false, message: 'Another sender account already uses this email.' }));
    await renameAndTest();
    fireEvent.click(button('Save changes'));
    expect(await screen.findByText('Another sender account already uses this email.')).toBeTruthy();
    expect(commands(calls)).not.toContain('delete_smtp_credential');
    expect(onClose).not.toHaveBeenCalled();
  });

  it('an old password that cannot be removed is reported and the dialog stays', async () => {
    renamingCore([], () => {
      throw new Error('Could not delete the SMTP password from secure storage: locked');
    });
    const { onClose, submit } = open(stored);
    await renameAndTest();
    fireEvent.click(button('Save changes'));
    expect(
      await screen.findByText(
        'The sender account was saved, but the stored password of old@example.com could not be removed: Could not delete the SMTP password from secure storage: locked',
      ),
    ).toBeTruthy();
    expect(submit).toHaveBeenCalledTimes(1);
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe('while busy', () => {
  it('Escape and the close button do nothing during a test', async () => {
    let finish: (value: unknown) => void = () => undefined;
    core({
      test_smtp_connection: () =>
        new Promise((resolve) => {
          finish = resolve;
        }),
      save_smtp_credential: credential(true),
    });
    const { onClose } = open(null);
    type('Account name *', 'Sales');
    type('Sender email *', 'sales@example.com');
    fireEvent.click(screen.getByRole('switch', { name: 'Mailbox sync' }));
    type('Password / app password', 'secret');
    fireEvent.click(button('Test and securely save connection'));
    await screen.findByText('Testing the SMTP connection…');
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(button('Close sender account form').disabled).toBe(true);
    expect(button('Add sender account').disabled).toBe(true);
    expect(onClose).not.toHaveBeenCalled();
    await act(async () => finish(smtpOk));
    await screen.findByText('SMTP connection verified and the credential was stored securely.');
    // Once the test is over Escape is heard again; what was typed is not thrown away unasked.
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.click(await screen.findByRole('button', { name: 'Discard changes' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('closing', () => {
  // The ways out of the form: each asks before typed input is lost.
  const ways: Array<[string, () => void]> = [
    ['Escape', () => fireEvent.keyDown(document, { key: 'Escape' })],
    ['a press on the backdrop', () => fireEvent.mouseDown(document.querySelector('.modal-backdrop')!)],
    ['Cancel', () => fireEvent.click(button('Cancel'))],
    ['the close button', () => fireEvent.click(button('Close sender account form'))],
  ];

  function typeNewSender() {
    type('Account name *', 'Sales');
    type('SMTP host *', 'smtp.example.com');
    type('SMTP username *', 'sales@example.com');
    type('Password / app password', 'secret');
  }

  it.each(ways)('%s with host, user and password typed asks first; keeping edits keeps them', (_, leave) => {
    core({});
    const { onClose } = open(null);
    typeNewSender();
    leave();
    const ask = screen.getByRole('alertdialog', { name: 'Discard your changes?' });
    expect(ask.textContent).toContain('The changes you made to this new sender account have not been saved and will be lost.');
    expect(onClose).not.toHaveBeenCalled();

    fireEvent.click(screen.getByRole('button', { name: 'Keep editing' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(field('SMTP host *').value).toBe('smtp.example.com');
    expect(field('Password / app password').value).toBe('secret');
    expect(onClose).not.toHaveBeenCalled();

    leave();
    fireEvent.click(screen.getByRole('button', { name: 'Discard changes' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('a typed password alone is worth asking about', () => {
    core({});
    const { onClose } = open(null);
    type('Password / app password', 'secret');
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.getByRole('alertdialog', { name: 'Discard your changes?' })).toBeTruthy();
    expect(onClose).not.toHaveBeenCalled();
  });

  it('Escape on the question keeps the form', () => {
    core({});
    const { onClose } = open(null);
    typeNewSender();
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(screen.getByRole('dialog', { name: 'Add sender account' })).toBeTruthy();
    expect(onClose).not.toHaveBeenCalled();
  });

  it.each(ways)('%s closes an untouched form at once', async (_, leave) => {
    core({ has_smtp_credential: credential(true) });
    const { onClose } = open(stored);
    await screen.findByRole('button', { name: 'Test saved SMTP connection' });
    leave();
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('an edit undone by hand counts as untouched', async () => {
    core({ has_smtp_credential: credential(true) });
    const { onClose } = open(stored);
    await screen.findByRole('button', { name: 'Test saved SMTP connection' });
    type('SMTP host *', 'smtp.elsewhere.example');
    type('SMTP host *', 'smtp.example.com');
    fireEvent.click(button('Cancel'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
