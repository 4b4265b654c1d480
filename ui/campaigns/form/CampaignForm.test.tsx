import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MISSING_SMTP_CREDENTIAL_MESSAGE, SecureCredentialService, useSenderAccountsStore, useSmtpCredentialStore } from '../../senders';
import { installFakeCore, removeFakeCore, type RecordedCall } from '../../testing/fakeCore';
import { useTemplateStore } from '../../templateDomain';
import { useContactStore } from '../../contacts';
import type { Campaign, CampaignInput } from '../../campaignDomain/types';
import { CampaignForm, CONTACTS_LOADING_MESSAGE } from './CampaignForm';
import { contact, formRecords, template } from '../../testing/campaignFormRecords';

const records = formRecords();

function campaign(fields: Partial<Campaign> = {}): Campaign {
  return {
    id: 'campaign-1', name: 'Stored', templateId: 'template-ready', templateName: 'Welcome', subject: 'Old subject', previewText: '', plainTextContent: 'old',
    htmlContent: '', templateFormat: 'plain-text', mergeTags: [], attachments: [], senderAccountId: 'account-b', senderName: 'Bob', senderEmail: 'bob@acme.test',
    sendingMode: 'single', senderPoolAccountIds: ['account-b'], senderRotationStrategy: 'round-robin', senderFailoverEnabled: true, contactListId: 'list-gone',
    contactList: 'Gone list', recipientCount: 1,
    recipientSnapshot: [{ contactId: 'x', email: 'old@example.com', firstName: '', lastName: '', company: '', phone: '', jobTitle: '', country: '', city: '', tags: [] }],
    audienceSnapshotCreatedAt: '2025-05-01T00:00:00.000Z', scheduledAt: null, scheduledTimezone: 'UTC', status: 'draft', createdAt: '2025-05-01T00:00:00.000Z',
    updatedAt: '2025-05-01T00:00:00.000Z', ...fields,
  };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2025-06-01T06:30:00.000Z'));
  useTemplateStore.setState({ templates: [...records.templates] });
  useSenderAccountsStore.setState({ accounts: [...records.accounts] });
  useContactStore.setState({ lists: [...records.lists], contacts: [...records.contacts] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function renderForm(props: Partial<Parameters<typeof CampaignForm>[0]> = {}) {
  const onSubmit = vi.fn<(input: CampaignInput) => void>();
  const onClose = vi.fn();
  const view = render(<CampaignForm open campaign={null} onClose={onClose} onSubmit={onSubmit} {...props} />);
  return { ...view, onSubmit, onClose };
}

const submitButton = (name: string) => screen.getByRole('button', { name });

describe('CampaignForm', () => {
  it('renders nothing while closed', () => {
    const { container } = renderForm({ open: false });
    expect(container.innerHTML).toBe('');
  });

  it('editing a campaign whose list was deleted keeps its snapshot in view and refuses to save', () => {
    const { onSubmit, container } = renderForm({ campaign: campaign() });
    expect(screen.getByRole('heading', { name: 'Update campaign details' })).toBeTruthy();
    expect(screen.getByText('Edit campaign')).toBeTruthy();
    expect(container.querySelector('.campaign-snapshot-card')?.textContent).toContain('1 unique active recipients');
    fireEvent.click(submitButton('Save changes'));
    expect(screen.getByRole('alert').textContent).toBe('Select a valid Contact List for this campaign.');
    expect(onSubmit).not.toHaveBeenCalled();

    // Changing a field clears the error; another list can then be saved, with the template's
    // current content rather than the campaign's old copy.
    fireEvent.change(screen.getByLabelText('Contact list'), { target: { value: 'list-1' } });
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.click(submitButton('Save changes'));
    expect(onSubmit).toHaveBeenCalledTimes(1);
    expect(onSubmit.mock.calls[0][0]).toMatchObject({ name: 'Stored', subject: 'Welcome to the spring programme', contactListId: 'list-1', recipientCount: 2 });
  });

  it('refuses to save while the stored contacts are still loading', () => {
    const loadState = vi.spyOn(useContactStore.persist, 'loadState').mockReturnValue('loading');
    try {
      const { onSubmit } = renderForm({ campaign: campaign({ contactListId: 'list-1' }) });
      fireEvent.click(submitButton('Save changes'));
      expect(screen.getByRole('alert').textContent).toBe(CONTACTS_LOADING_MESSAGE);
      expect(onSubmit).not.toHaveBeenCalled();
    } finally {
      loadState.mockRestore();
    }
  });

  it('labels the submit by editing and schedule', () => {
    renderForm({ campaign: campaign({ scheduledAt: '2025-06-02T00:00:00.000Z', status: 'scheduled' }) });
    expect(submitButton('Save schedule')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Delivery option'), { target: { value: 'draft' } });
    expect(submitButton('Save changes')).toBeTruthy();
    expect((screen.getByLabelText('Scheduled date and time') as HTMLInputElement).disabled).toBe(true);
  });

  it('takes contacts added to the chosen list while it is open into the snapshot', () => {
    const { container } = renderForm();
    fireEvent.change(screen.getByLabelText('Contact list'), { target: { value: 'list-1' } });
    expect(container.querySelector('.campaign-snapshot-card')?.textContent).toContain('2 unique active recipients');
    act(() => useContactStore.setState((state) => ({ contacts: [...state.contacts, contact('late@example.com')] })));
    expect(container.querySelector('.campaign-snapshot-card')?.textContent).toContain('3 unique active recipients');
    expect(container.querySelector('.campaign-audience-summary')?.textContent).toBe('Total contacts7Eligible recipients3Suppressed4');
  });

  it('shows a notice for each empty store', () => {
    useTemplateStore.setState({ templates: [] });
    useSenderAccountsStore.setState({ accounts: [] });
    useContactStore.setState({ lists: [], contacts: [] });
    renderForm();
    expect(screen.getByText('No Email Templates available')).toBeTruthy();
    expect(screen.getByText('No Sender Accounts available')).toBeTruthy();
    expect(screen.getByText('No Contact Lists available')).toBeTruthy();
  });

  it('the review judges the message with the template\'s compliance footer, as it will be sent', () => {
    useTemplateStore.setState({
      templates: [template({ includeComplianceFooter: true, businessName: 'Acme Ltd', postalAddress: '221 Baker Street, London 40001', unsubscribeText: 'Unsubscribe' })],
    });
    const { container } = renderForm({ campaign: campaign({ contactListId: 'list-1', templateId: 'template-ready' }) });
    const findings = () => [...container.querySelectorAll('.campaign-optimization-finding')].map((each) => each.textContent ?? '');
    expect(findings().some((text) => text.includes('Unsubscribe language is missing'))).toBe(false);
    expect(findings().some((text) => text.includes('Physical sender address was not detected'))).toBe(false);

    // Without the footer the message carries neither.
    act(() => useTemplateStore.setState({ templates: [template({ includeComplianceFooter: false })] }));
    expect(findings().some((text) => text.includes('Unsubscribe language is missing'))).toBe(true);
  });

  const WAYS_OUT: ReadonlyArray<{ way: string; leave: () => void }> = [
    { way: 'Cancel', leave: () => fireEvent.click(screen.getByRole('button', { name: 'Cancel' })) },
    { way: 'the close button', leave: () => fireEvent.click(screen.getByRole('button', { name: 'Close campaign form' })) },
    { way: 'Escape', leave: () => fireEvent.keyDown(document, { key: 'Escape' }) },
    { way: 'the backdrop', leave: () => fireEvent.mouseDown(document.querySelector('.modal-backdrop') as Element) },
  ];

  it.each(WAYS_OUT)('$way closes an untouched form at once', ({ leave }) => {
    const { onClose } = renderForm();
    leave();
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each(WAYS_OUT)('$way asks before a changed form is discarded; "Keep editing" keeps the draft', ({ leave }) => {
    const { onClose } = renderForm();
    fireEvent.change(screen.getByLabelText('Campaign name'), { target: { value: 'Half done' } });
    leave();
    const ask = screen.getByRole('alertdialog', { name: 'Discard your changes?' });
    expect(ask.textContent).toContain('The changes you made to this new campaign have not been saved and will be lost.');
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Keep editing' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect((screen.getByLabelText('Campaign name') as HTMLInputElement).value).toBe('Half done');
    expect(onClose).not.toHaveBeenCalled();

    // Escape in the question answers it, not the form under it.
    leave();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
  });

  it('"Discard changes" closes; a new opening starts from a new draft', () => {
    const { onClose, rerender, onSubmit } = renderForm();
    fireEvent.change(screen.getByLabelText('Campaign name'), { target: { value: 'Half done' } });
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    fireEvent.click(screen.getByRole('button', { name: 'Discard changes' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    rerender(<CampaignForm open={false} campaign={null} onClose={onClose} onSubmit={onSubmit} />);
    rerender(<CampaignForm open campaign={null} onClose={onClose} onSubmit={onSubmit} />);
    expect((screen.getByLabelText('Campaign name') as HTMLInputElement).value).toBe('');
  });
});

describe("the campaign form reads each sender's stored password from the one credential record", () => {
  // The keyring as the fake core keeps it: every sender's password but Bob's.
  let keyring: Set<string>;
  let calls: RecordedCall[];
  beforeEach(() => {
    keyring = new Set(['ann@acme.test', 'cy@acme.test', 'dee@acme.test']);
    useSmtpCredentialStore.setState({ stored: {} });
    calls = installFakeCore((cmd, args) => {
      const input = args.input as { accountKey: string };
      if (cmd === 'save_smtp_credential') keyring.add(input.accountKey);
      else if (cmd !== 'has_smtp_credential') throw new Error(`unexpected ${cmd}`);
      return { success: true, message: '', credentialExists: keyring.has(input.accountKey) };
    });
  });
  afterEach(removeFakeCore);

  const bobOption = () => screen.getByRole('option', { name: /^Bob Sales/ }) as HTMLOptionElement;
  const readinessFlag = (container: HTMLElement) => container.querySelector('.campaign-selected-sender-flags .is-ready, .campaign-selected-sender-flags .is-attention')?.textContent;

  it('asks on opening; a missing password shows in the sender choices, the readiness box and the submit check until it is stored again', async () => {
    const { container, onSubmit } = renderForm({ campaign: campaign({ contactListId: 'list-1' }) });
    // It asked the secure store about every SMTP sender as it opened.
    await waitFor(() => expect(bobOption().disabled).toBe(true));
    expect(calls.filter((call) => call.cmd === 'has_smtp_credential').map((call) => (call.args.input as { accountKey: string }).accountKey).sort()).toEqual([
      'ann@acme.test',
      'bob@acme.test',
      'cy@acme.test',
      'dee@acme.test',
    ]);
    expect(bobOption().textContent).toBe(`Bob Sales — bob@acme.test (SMTP) — ${MISSING_SMTP_CREDENTIAL_MESSAGE}`);
    expect(readinessFlag(container)).toBe('Needs attention');
    fireEvent.click(submitButton('Save changes'));
    expect(screen.getByRole('alert').textContent).toBe(MISSING_SMTP_CREDENTIAL_MESSAGE);
    expect(onSubmit).not.toHaveBeenCalled();

    // In pool mode Bob is not offered.
    fireEvent.click(screen.getByRole('button', { name: 'Sender pool' }));
    expect(screen.queryByLabelText('Use Bob Sales in the pool')).toBeNull();
    expect(screen.getByLabelText('Use Dee Sales in the pool')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Single sender' }));

    // The password is entered again (as the sender form stores it): the open form follows.
    await act(async () => {
      await SecureCredentialService.save('bob@acme.test', 'secret');
    });
    expect(bobOption().disabled).toBe(false);
    expect(bobOption().textContent).toBe('Bob Sales — bob@acme.test (SMTP)');
    expect(readinessFlag(container)).toBe('Ready');
    fireEvent.click(submitButton('Save changes'));
    expect(onSubmit).toHaveBeenCalledTimes(1);
    expect(onSubmit.mock.calls[0][0]).toMatchObject({ senderAccountId: 'account-b', senderEmail: 'bob@acme.test' });
  });

  it('a sender whose password is missing cannot be chosen', async () => {
    renderForm();
    await waitFor(() => expect(bobOption().disabled).toBe(true));
    fireEvent.change(screen.getByLabelText('Sender account'), { target: { value: 'account-b' } });
    expect((screen.getByLabelText('Sender account') as HTMLSelectElement).value).toBe('');
    fireEvent.change(screen.getByLabelText('Sender account'), { target: { value: 'account-d' } });
    expect((screen.getByLabelText('Sender account') as HTMLSelectElement).value).toBe('account-d');
  });
});
