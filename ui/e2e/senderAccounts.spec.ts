import { expect, test, type Page } from '@playwright/test';
import { commandCalls, installAccountsStub, oauthSender, releaseHeld, scriptAnswers, seedSenders, sender, type StubScript } from './accountsStub';

const smtpOk = { value: { success: true, message: 'SMTP connection established successfully.', serverResponse: null } };
const credential = (exists: boolean) => ({ value: { success: true, message: '', credentialExists: exists } });

async function openAccounts(page: Page, script: StubScript = {}) {
  await installAccountsStub(page, script);
  await page.goto('/');
  await page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name: 'Sender Accounts' }).click();
  await expect(page.getByRole('heading', { level: 2, name: 'Sender Accounts' })).toBeVisible();
}

// window.alert texts, in order; each alert is accepted.
function collectAlerts(page: Page): string[] {
  const alerts: string[] = [];
  page.on('dialog', (dialog) => {
    alerts.push(dialog.message());
    void dialog.accept();
  });
  return alerts;
}

const card = (page: Page, name: string) => page.getByRole('article', { name, exact: true });

async function storedSenders(page: Page): Promise<Array<Record<string, unknown>>> {
  return page.evaluate(() => JSON.parse(window.localStorage.getItem('velmora-sender-accounts') ?? '{"state":{"accounts":[]}}').state.accounts);
}

test.describe('Sender Accounts page', () => {
  test('an empty workspace invites the first sender; the chooser offers four kinds', async ({ page }) => {
    await openAccounts(page);
    await expect(page.getByRole('heading', { name: 'Connect your first sender account' })).toBeVisible();
    await expect(page.locator('.account-summary-grid')).toContainText('Total accounts0');
    await page.locator('.accounts-empty-state').getByRole('button', { name: 'Add sender account' }).click();

    const chooser = page.getByRole('dialog', { name: 'Add a sender account' });
    await expect(chooser.getByRole('heading', { level: 3 })).toHaveText(['SMTP', 'Gmail API', 'Microsoft Graph API', 'Zoho Mail API']);
    await expect(chooser.getByRole('button', { name: 'Continue' })).toHaveCount(4);
    await expect(chooser).toContainText('SMTP sending + optional IMAP mailbox sync');
    await expect(chooser.getByText('Browser-based OAuth authorization')).toHaveCount(3);

    await page.keyboard.press('Escape');
    await expect(chooser).toHaveCount(0);
    await page.locator('.accounts-header').getByRole('button', { name: 'Add sender account' }).click();
    await page.mouse.click(5, 5);
    await expect(chooser).toHaveCount(0);

    await page.locator('.accounts-header').getByRole('button', { name: 'Add sender account' }).click();
    await chooser.getByRole('region', { name: 'SMTP' }).getByRole('button', { name: 'Continue' }).click();
    const form = page.getByRole('dialog', { name: 'Add sender account' });
    await expect(form).toContainText('New sender identity');
    await expect(form.getByLabel('Account name *')).toBeFocused();
    await expect(form.getByLabel('SMTP host *')).toHaveValue('smtp.gmail.com');
    await expect(form.getByLabel('IMAP host *')).toHaveValue('imap.gmail.com');
    await expect(form.getByRole('button', { name: 'Connect sending and mailbox' })).toBeVisible();
  });

  test('adds an SMTP sender: test, store the password, save; the password never reaches the page storage', async ({ page }) => {
    await openAccounts(page, { test_smtp_connection: smtpOk, save_smtp_credential: credential(true) });
    await page.locator('.accounts-header').getByRole('button', { name: 'Add sender account' }).click();
    await page.getByRole('region', { name: 'SMTP' }).getByRole('button', { name: 'Continue' }).click();
    const form = page.getByRole('dialog', { name: 'Add sender account' });

    await form.getByLabel('Account name *').fill('Sales Team');
    await form.getByLabel('Sender email *').fill('Sales@Example.com');
    await form.getByLabel('Provider').selectOption('smtp');
    await expect(form.getByRole('switch', { name: 'Mailbox sync' })).not.toBeChecked();
    await expect(form.getByText('Mailbox sync', { exact: true })).toHaveCount(1);
    await form.getByLabel('SMTP host *').fill('smtp.example.com');
    await expect(form.getByLabel('SMTP username *')).toHaveValue('Sales@Example.com');
    await form.getByLabel('Password / app password').fill('pa55 word');
    await form.getByRole('button', { name: 'Show SMTP password' }).click();
    await expect(form.getByLabel('Password / app password')).toHaveAttribute('type', 'text');

    await form.getByRole('button', { name: 'Add sender account' }).click();
    await expect(form.locator('.form-error')).toHaveText('Test and verify the SMTP connection before saving this sender account.');

    await form.getByRole('button', { name: 'Test and securely save connection' }).click();
    await expect(form.locator('.account-connection-state')).toHaveText('SMTP connection verified and the credential was stored securely.');
    await expect(form.getByText('SMTP connection verified', { exact: true })).toBeVisible();
    await expect(form.getByLabel('Password / app password')).toHaveValue('');
    await expect(form.getByLabel('Password / app password')).toHaveAttribute('placeholder', 'Stored securely');
    await expect(form.getByRole('button', { name: 'Test saved SMTP connection' })).toBeVisible();

    await form.getByRole('button', { name: 'Add sender account' }).click();
    await expect(form).toHaveCount(0);
    const added = card(page, 'Sales Team');
    await expect(added).toContainText('sales@example.com');
    await expect(added).toContainText('Custom SMTP');
    await expect(added.locator('.account-status-badge')).toHaveText('Connected');

    const calls = await commandCalls(page);
    expect(calls.map((call) => call.cmd)).toEqual(['test_smtp_connection', 'save_smtp_credential']);
    expect(calls[0].args).toEqual({
      configuration: { host: 'smtp.example.com', port: 587, username: 'Sales@Example.com', password: 'pa55 word', security: 'startTls', timeoutSeconds: 30 },
    });
    // Stored for the SMTP server it was verified with (mailbox sync is off: no IMAP server).
    expect(calls[1].args).toEqual({
      input: { accountKey: 'sales@example.com', password: 'pa55 word', smtp: { host: 'smtp.example.com', port: 587, username: 'Sales@Example.com' } },
    });
    const stored = await page.evaluate(() => JSON.stringify({ ...window.localStorage }));
    expect(stored).toContain('sales@example.com');
    expect(stored).not.toContain('pa55 word');
    expect(await storedSenders(page)).toEqual([expect.objectContaining({ email: 'sales@example.com', smtpVerified: true, status: 'connected' })]);
  });

  test('a failed mailbox login keeps SMTP verified and the sender can still be saved', async ({ page }) => {
    await openAccounts(page, {
      test_smtp_connection: smtpOk,
      save_smtp_credential: credential(true),
      test_saved_imap_connection: { value: { success: false, message: 'IMAP login failed: NO [AUTHENTICATIONFAILED]', mailbox: null, messageCount: null } },
    });
    await page.locator('.accounts-header').getByRole('button', { name: 'Add sender account' }).click();
    await page.getByRole('region', { name: 'SMTP' }).getByRole('button', { name: 'Continue' }).click();
    const form = page.getByRole('dialog', { name: 'Add sender account' });
    await form.getByLabel('Account name *').fill('Gmail Sales');
    await form.getByLabel('Sender email *').fill('gmail.sales@example.com');
    await form.getByLabel('Daily sending limit').fill('0');
    await form.getByLabel('Password / app password').fill('app-password');
    await form.getByRole('button', { name: 'Connect sending and mailbox' }).click();
    await expect(form.locator('.form-error')).toHaveText('Daily sending limit must be at least 1.');
    await form.getByLabel('Daily sending limit').fill('12.7');

    await form.getByRole('button', { name: 'Connect sending and mailbox' }).click();
    await expect(form.locator('.account-connection-state-error')).toHaveText('SMTP connection verified. IMAP login failed: NO [AUTHENTICATIONFAILED]');
    await expect(form.locator('.account-mailbox-preview')).toContainText('IMAP login failed: NO [AUTHENTICATIONFAILED]');
    await expect(form.locator('.account-smtp-preview')).toContainText('SMTP connection verified');
    const imap = await commandCalls(page, 'test_saved_imap_connection');
    expect(imap[0].args).toEqual({
      accountKey: 'gmail.sales@example.com',
      configuration: { host: 'imap.gmail.com', port: 993, username: 'gmail.sales@example.com', security: 'implicitTls', timeoutSeconds: 30 },
    });

    await form.getByRole('button', { name: 'Add sender account' }).click();
    await expect(form).toHaveCount(0);
    expect(await storedSenders(page)).toEqual([
      expect.objectContaining({
        dailyLimit: 12,
        provider: 'gmail',
        smtpVerified: true,
        imapEnabled: true,
        imapVerified: false,
        lastMailboxSyncError: 'IMAP login failed: NO [AUTHENTICATIONFAILED]',
      }),
    ]);
  });

  test('editing: the stored password is tested in place but never sent to a changed host', async ({ page }) => {
    await seedSenders(page, [sender({ email: 'sales@example.com', smtpHost: 'smtp.example.com' })]);
    await openAccounts(page, { has_smtp_credential: credential(true), test_saved_smtp_connection: smtpOk });
    await card(page, 'Sales').getByRole('button', { name: 'Edit', exact: true }).click();
    const form = page.getByRole('dialog', { name: 'Edit sender account' });
    await expect(form.getByRole('button', { name: 'Test saved SMTP connection' })).toBeVisible();
    await expect(form.getByLabel('Password / app password')).toHaveAttribute('placeholder', 'Stored securely');

    await form.getByLabel('SMTP host *').fill('smtp.elsewhere.example');
    await expect(form.getByLabel('Password / app password')).toHaveAttribute('placeholder', 'Enter SMTP password');
    await form.getByRole('button', { name: 'Test and securely save connection' }).click();
    await expect(form.locator('.form-error')).toHaveText('Enter the SMTP password or app password before testing the connection.');
    // Only the two checks of the stored password: the page's when it opened, the form's.
    expect((await commandCalls(page)).map((call) => call.cmd)).toEqual(['has_smtp_credential', 'has_smtp_credential']);

    await form.getByLabel('SMTP host *').fill('smtp.example.com');
    await form.getByRole('button', { name: 'Test saved SMTP connection' }).click();
    await expect(form.locator('.account-connection-state')).toHaveText('SMTP connection verified and the credential was stored securely.');
    const saved = await commandCalls(page, 'test_saved_smtp_connection');
    expect(saved[0].args).toMatchObject({ accountKey: 'sales@example.com', configuration: { host: 'smtp.example.com', password: '' } });
  });

  test('editing an SMTP sender to the address of another SMTP sender is refused, to an OAuth sender address accepted', async ({ page }) => {
    await seedSenders(page, [
      sender({ id: 'a', name: 'Sales', email: 'sales@example.com' }),
      sender({ id: 'b', name: 'Other', email: 'taken@example.com' }),
      oauthSender('gmail', { id: 'c', name: 'Google', email: 'google@example.com' }),
    ]);
    await openAccounts(page, {
      has_smtp_credential: credential(true),
      test_smtp_connection: smtpOk,
      save_smtp_credential: credential(true),
      delete_smtp_credential: credential(false),
    });
    await card(page, 'Sales').getByRole('button', { name: 'Edit', exact: true }).click();
    const form = page.getByRole('dialog', { name: 'Edit sender account' });
    await expect(form.getByRole('button', { name: 'Test saved SMTP connection' })).toBeVisible();
    // The taken address is refused before its connection test, so nothing is stored under it
    // (that password is the other sender's).
    await form.getByLabel('Sender email *').fill('Taken@example.com');
    await form.getByLabel('Password / app password').fill('secret');
    await form.getByRole('button', { name: 'Test and securely save connection' }).click();
    await expect(form.locator('.form-error')).toHaveText('Another sender account already uses this email.');
    expect(await commandCalls(page, 'test_smtp_connection')).toEqual([]);
    expect(await commandCalls(page, 'save_smtp_credential')).toEqual([]);
    await form.getByLabel('Sender email *').fill('google@example.com');
    await form.getByLabel('Password / app password').fill('secret');
    await form.getByRole('button', { name: 'Test and securely save connection' }).click();
    await expect(form.locator('.account-connection-state')).toHaveText('SMTP connection verified and the credential was stored securely.');
    await form.getByRole('button', { name: 'Save changes' }).click();
    await expect(form).toHaveCount(0);
    // The old password goes only once the renamed sender is saved, and never for the refused name.
    expect((await commandCalls(page, 'delete_smtp_credential')).map((call) => call.args)).toEqual([{ input: { accountKey: 'sales@example.com' } }]);
    const stored = await storedSenders(page);
    expect(stored.map((account) => account.email)).toEqual(['google@example.com', 'taken@example.com', 'google@example.com']);
  });

  test('filters, search and the counts', async ({ page }) => {
    await seedSenders(page, [
      sender({ id: 'a', name: 'Sales', email: 'sales@example.com', dailyLimit: 100, sentToday: 40 }),
      sender({ id: 'b', name: 'Support', email: 'help@example.com', provider: 'gmail', status: 'disconnected', dailyLimit: 30, sentToday: 5 }),
      sender({ id: 'c', name: 'Billing', email: 'billing@example.com', provider: 'yahoo', status: 'error', dailyLimit: 20, sentToday: 1 }),
      oauthSender('zoho', { id: 'd', name: 'Zoho Desk', email: 'desk@example.com', dailyLimit: 50 }),
    ]);
    await openAccounts(page);
    const summary = page.locator('.account-summary-grid');
    await expect(summary).toContainText('Total accounts4');
    await expect(summary).toContainText('Connected2');
    await expect(summary).toContainText('Daily capacity150');
    await expect(summary).toContainText('46 sent today');
    await expect(page.locator('.accounts-visible-count')).toHaveText('4 visible accounts');

    await page.getByLabel('Status').selectOption('error');
    await expect(page.locator('.account-card-panel h3')).toHaveText(['Billing']);
    await expect(card(page, 'Billing').locator('.account-status-badge')).toHaveText('Needs attention');
    await expect(page.locator('.accounts-visible-count')).toHaveText('1 visible account');
    await page.getByLabel('Status').selectOption('all');

    await page.getByLabel('Connection').selectOption('oauth');
    await expect(page.locator('.account-card-panel h3')).toHaveText(['Zoho Desk']);
    await expect(card(page, 'Zoho Desk')).toContainText('Zoho Mail API (OAuth)');
    await page.getByLabel('Connection').selectOption('all');

    await page.getByRole('searchbox', { name: 'Search sender accounts' }).fill('oauth');
    await expect(page.getByRole('heading', { name: 'No sender accounts match your filters' })).toBeVisible();
    await page.getByRole('button', { name: 'Clear search' }).click();
    await page.getByLabel('Provider').selectOption('gmail');
    await expect(page.locator('.account-card-panel h3')).toHaveText(['Support']);
  });

  test('pausing a connected SMTP sender takes away its test send', async ({ page }) => {
    await seedSenders(page, [sender({ totalDeliveryAttempts: 4, acceptedDeliveries: 3, failedDeliveryAttempts: 1, lastFailureReason: '451 4.3.0 Try later' })]);
    await openAccounts(page);
    const sales = card(page, 'Sales');
    await expect(sales).toContainText('75% acceptance');
    await expect(sales).toContainText('451 4.3.0 Try later');
    await sales.getByRole('button', { name: 'Open actions for Sales' }).click();
    await expect(sales.getByRole('menuitem')).toHaveText(['Send test email', 'Edit account', 'Pause sending', 'Delete account']);
    await page.mouse.click(5, 5);
    await expect(sales.getByRole('menu')).toHaveCount(0);

    await sales.getByRole('button', { name: 'Open actions for Sales' }).click();
    await sales.getByRole('menuitem', { name: 'Pause sending' }).click();
    await expect(sales.locator('.account-status-badge')).toHaveText('Disconnected');
    await expect(sales.getByRole('button', { name: 'Send test' })).toHaveCount(0);
    await sales.getByRole('button', { name: 'Open actions for Sales' }).click();
    await expect(sales.getByRole('menuitem')).toHaveText(['Edit account', 'Edit & verify connection', 'Delete account']);
  });

  test('each card writes acceptance as every other view does, and none for a sender that never sent', async ({ page }) => {
    await seedSenders(page, [
      sender({ id: 'account-1-aaaaaa', name: 'Nearly all', email: 'a@example.com', totalDeliveryAttempts: 300, acceptedDeliveries: 299, failedDeliveryAttempts: 1 }),
      sender({ id: 'account-2-bbbbbb', name: 'Nearly none', email: 'b@example.com', totalDeliveryAttempts: 300, acceptedDeliveries: 1, failedDeliveryAttempts: 299 }),
      sender({ id: 'account-3-cccccc', name: 'Never sent', email: 'c@example.com' }),
    ]);
    await openAccounts(page);
    const health = (name: string) => card(page, name).locator('.account-card-health-head');
    await expect(health('Nearly all')).toHaveText('Healthy99.7% acceptance');
    await expect(health('Nearly none')).toHaveText('Healthy0.3% acceptance');
    await expect(health('Never sent')).toHaveText('Healthy');
  });

  test('a sender whose stored password is missing needs attention on its card and cannot send a test', async ({ page }) => {
    await seedSenders(page, [sender({ healthStatus: 'healthy' })]);
    await openAccounts(page, { has_smtp_credential: credential(false) });
    const sales = card(page, 'Sales');
    await expect(sales.locator('.account-status-badge')).toHaveText('Needs attention');
    await expect(sales.locator('.account-card-health-head strong')).toHaveText('Needs attention');
    await expect(sales.locator('.account-card-message')).toHaveText('No secure SMTP credential is stored for the selected Sender Account.');
    await expect(sales.getByRole('button', { name: 'Send test' })).toHaveCount(0);
    await sales.getByRole('button', { name: 'Open actions for Sales' }).click();
    await expect(sales.getByRole('menuitem')).toHaveText(['Edit account', 'Edit & verify connection', 'Delete account']);
    // The record itself is unchanged: the password, not the sender's settings, is what is missing.
    expect((await storedSenders(page))[0]).toMatchObject({ status: 'connected', healthStatus: 'healthy' });
  });

  test('a password that went missing after the page opened shows in the send-test dialog and on the card, until it is entered again', async ({ page }) => {
    const missing = 'No secure SMTP credential is stored for the selected Sender Account.';
    await seedSenders(page, [sender({ healthStatus: 'healthy' })]);
    // Stored when the page asks as it opens, gone when the dialog asks.
    await openAccounts(page, {
      has_smtp_credential: [credential(true), credential(false)],
      test_smtp_connection: smtpOk,
      save_smtp_credential: credential(true),
      send_saved_smtp_test_email: { value: { success: true, message: 'Email accepted by the SMTP server.', serverResponse: '250 2.0.0 Ok' } },
    });
    const sales = card(page, 'Sales');
    await expect(sales.locator('.account-status-badge')).toHaveText('Connected');
    await sales.getByRole('button', { name: 'Send test' }).click();
    const dialog = page.getByRole('dialog', { name: 'Send test email' });
    await expect(dialog.locator('.send-test-readiness')).toHaveText(missing);
    await expect(dialog.getByRole('button', { name: 'Send test email' })).toBeDisabled();
    // What the dialog learned, the card shows at once.
    await expect(sales.locator('.account-status-badge')).toHaveText('Needs attention');
    await expect(sales.locator('.account-card-message')).toHaveText(missing);
    await dialog.getByRole('button', { name: 'Close', exact: true }).click();
    await expect(dialog).toHaveCount(0);
    expect(await commandCalls(page, 'send_saved_smtp_test_email')).toEqual([]);

    // The password is entered again.
    await sales.getByRole('button', { name: 'Edit', exact: true }).click();
    const form = page.getByRole('dialog', { name: 'Edit sender account' });
    await form.getByLabel('Password / app password').fill('secret');
    await form.getByRole('button', { name: 'Test and securely save connection' }).click();
    await expect(form.locator('.account-connection-state')).toHaveText('SMTP connection verified and the credential was stored securely.');
    await scriptAnswers(page, { has_smtp_credential: credential(true) });
    await form.getByRole('button', { name: 'Save changes' }).click();
    await expect(form).toHaveCount(0);
    await expect(sales.locator('.account-status-badge')).toHaveText('Connected');
    await sales.getByRole('button', { name: 'Send test' }).click();
    await expect(dialog.getByRole('button', { name: 'Send test email' })).toBeEnabled();
    await expect(dialog.locator('.send-test-readiness')).toHaveCount(0);
    await dialog.getByRole('button', { name: 'Send test email' }).click();
    await expect(dialog.locator('.account-connection-state')).toHaveText('Email accepted by the SMTP server.');
    expect(await commandCalls(page, 'send_saved_smtp_test_email')).toHaveLength(1);
  });

  test('the test e-mail goes through the saved credential and changes nothing in the store', async ({ page }) => {
    await seedSenders(page, [sender({ sentToday: 3 })]);
    await openAccounts(page, {
      send_saved_smtp_test_email: [{ hold: true }, { value: { success: true, message: 'Email accepted by the SMTP server.', serverResponse: '250 2.0.0 Ok' } }],
    });
    const before = await storedSenders(page);
    await card(page, 'Sales').getByRole('button', { name: 'Send test' }).click();
    const dialog = page.getByRole('dialog', { name: 'Send test email' });
    await expect(dialog.getByLabel('Recipient email *')).toBeFocused();
    await expect(dialog.getByLabel('Recipient email *')).toHaveValue('sales@example.com');
    await expect(dialog.getByLabel('Subject *')).toHaveValue('Connection test — SMTP');
    await expect(dialog).toContainText('Secure saved credential');

    await dialog.getByLabel('Recipient email *').fill('ann@example');
    await dialog.getByRole('button', { name: 'Send test email' }).click();
    await expect(dialog.locator('.account-connection-state')).toHaveText('Enter a valid recipient email address.');

    await dialog.getByLabel('Recipient email *').fill('ann@example.com');
    await dialog.getByLabel('Recipient name').fill('   ');
    await dialog.getByRole('button', { name: 'Send test email' }).click();
    await expect(dialog.locator('.account-connection-state')).toHaveText('Sending through SMTP…');
    await page.keyboard.press('Escape');
    await expect(dialog.getByRole('button', { name: 'Close test email form' })).toBeDisabled();
    await releaseHeld(page, 'send_saved_smtp_test_email', { value: { success: true, message: 'Email accepted by the SMTP server.', serverResponse: '250 2.0.0 Ok' } });
    await expect(dialog.locator('.account-connection-state')).toHaveText('Email accepted by the SMTP server.');

    const [sent] = await commandCalls(page, 'send_saved_smtp_test_email');
    expect(sent.args.accountKey).toBe('sales@example.com');
    expect(sent.args.input).toMatchObject({ toEmail: 'ann@example.com', replyToEmail: 'sales@example.com', fromName: 'Sales', configuration: { password: '' } });
    expect(sent.args.input).not.toHaveProperty('toName');
    expect(await storedSenders(page)).toEqual(before);

    await page.keyboard.press('Escape');
    await expect(dialog).toHaveCount(0);
    await card(page, 'Sales').getByRole('button', { name: 'Send test' }).click();
    await expect(dialog.getByLabel('Recipient email *')).toHaveValue('sales@example.com');
    await expect(dialog.locator('.account-connection-state')).toHaveCount(0);
  });

  test('a sender at its daily limit cannot send a test', async ({ page }) => {
    await seedSenders(page, [sender({ sentToday: 100, dailyLimit: 100 })]);
    await openAccounts(page);
    await card(page, 'Sales').getByRole('button', { name: 'Open actions for Sales' }).click();
    await card(page, 'Sales').getByRole('menuitem', { name: 'Send test email' }).click();
    await expect(page.getByRole('dialog', { name: 'Send test email' }).getByRole('button', { name: 'Send test email' })).toBeDisabled();
  });

  test('a sender is deleted only after its secret is removed', async ({ page }) => {
    const alerts = collectAlerts(page);
    await seedSenders(page, [sender({ id: 'a', name: 'Sales' }), oauthSender('outlook', { id: 'b', name: 'Office', email: 'office@example.com' })]);
    await openAccounts(page, {
      delete_smtp_credential: credential(false),
      delete_microsoft_oauth_credential: { error: 'Could not delete the Microsoft OAuth credential: locked' },
    });
    const office = card(page, 'Office');
    await office.getByRole('button', { name: 'Open actions for Office' }).click();
    await expect(office.getByRole('menuitem')).toHaveText(['Send test email', 'Edit Microsoft Graph API settings', 'Reconnect Microsoft', 'Delete account']);
    await office.getByRole('menuitem', { name: 'Delete account' }).click();
    const confirm = page.getByRole('alertdialog', { name: 'Delete “Office”?' });
    await expect(confirm).toContainText('The sender identity office@example.com will be removed from Velmora.');
    await confirm.getByRole('button', { name: 'Delete account' }).click();
    await expect.poll(() => alerts).toEqual([
      'The sender account was not deleted because its secure credential could not be removed.\n\nCould not delete the Microsoft OAuth credential: locked',
    ]);
    await expect(office).toBeVisible();
    await confirm.getByRole('button', { name: 'Cancel' }).click();

    await card(page, 'Sales').getByRole('button', { name: 'Open actions for Sales' }).click();
    await card(page, 'Sales').getByRole('menuitem', { name: 'Delete account' }).click();
    await page.getByRole('alertdialog', { name: 'Delete “Sales”?' }).getByRole('button', { name: 'Delete account' }).click();
    await expect(card(page, 'Sales')).toHaveCount(0);
    expect((await storedSenders(page)).map((account) => account.id)).toEqual(['b']);
  });

  test('bulk deletion keeps the sender whose secret stays and offers a retry of exactly it', async ({ page }) => {
    const names = ['One', 'Two', 'Three', 'Four', 'Five', 'Six', 'Seven'];
    await seedSenders(page, names.map((name, index) => sender({ id: `s${index}`, name, email: `${name.toLowerCase()}@example.com` })));
    await openAccounts(page, { delete_smtp_credential: { error: 'Could not delete the SMTP password from secure storage: locked' } });

    await page.getByLabel('Select Seven').check();
    await expect(page.locator('.accounts-selection-bar')).toContainText('1 sender account selected');
    await page.getByRole('searchbox', { name: 'Search sender accounts' }).fill('f');
    await expect(page.locator('.accounts-visible-count')).toHaveText('2 visible accounts');
    await page.getByRole('button', { name: 'Select all visible' }).click();
    await expect(page.locator('.accounts-selection-bar')).toContainText('3 sender accounts selected');
    await expect(page.locator('.accounts-selection-bar')).toContainText('2 selected in the current view');
    await page.getByRole('button', { name: 'Clear visible' }).click();
    await expect(page.locator('.accounts-selection-bar')).toContainText('1 sender account selected');
    await page.getByRole('button', { name: 'Clear search' }).click();
    await page.getByRole('button', { name: 'Select all visible' }).click();

    // Six of seven fail: four are listed and the rest counted.
    await page.evaluate(() => {
      const stub = window.__accountsStub!;
      stub.answers.delete_smtp_credential = [
        { error: 'locked 1' },
        { value: { success: true, message: '', credentialExists: false } },
        { error: 'locked 2' },
        { error: 'locked 3' },
        { error: 'locked 4' },
        { error: 'locked 5' },
        { error: 'locked 6' },
      ];
    });
    await page.getByRole('button', { name: 'Delete selected' }).click();
    const bulk = page.getByRole('alertdialog');
    await expect(bulk.getByRole('heading')).toHaveText('Delete 7 selected sender accounts?');
    await bulk.getByRole('button', { name: 'Delete 7 accounts' }).click();
    await expect(bulk.getByRole('heading')).toHaveText('6 sender accounts could not be deleted');
    await expect(bulk.locator('.bulk-delete-failures li')).toHaveCount(4);
    await expect(bulk.locator('.bulk-delete-failures li').first()).toContainText('One');
    await expect(bulk.locator('.bulk-delete-failures li').first()).toContainText('locked 1');
    await expect(bulk).toContainText('+2 more accounts');
    await expect(bulk.getByRole('button', { name: 'Retry 6' })).toBeVisible();
    await expect(card(page, 'Two')).toHaveCount(0);
    await expect(page.locator('.accounts-selection-bar')).toContainText('6 sender accounts selected');

    await page.evaluate(() => {
      window.__accountsStub!.answers.delete_smtp_credential = [{ error: 'still locked' }, { value: { success: true, message: '', credentialExists: false } }];
    });
    await bulk.getByRole('button', { name: 'Retry 6' }).click();
    await expect(bulk.getByRole('heading')).toHaveText('1 sender account could not be deleted');
    await expect(bulk.getByRole('button', { name: 'Retry 1' })).toBeVisible();
    await expect(page.locator('.account-card-panel h3')).toHaveText(['One']);
    await bulk.getByRole('button', { name: 'Close', exact: true }).click();
    await expect(bulk).toHaveCount(0);
  });
});
