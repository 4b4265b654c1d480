import { expect, test, type Page } from '@playwright/test';
import { commandCalls, installAccountsStub, oauthSender, releaseHeld, seedSenders, type StubScript } from './accountsStub';

async function openAccounts(page: Page, script: StubScript = {}) {
  await installAccountsStub(page, script);
  await page.goto('/');
  await page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name: 'Sender Accounts' }).click();
  await expect(page.getByRole('heading', { level: 2, name: 'Sender Accounts' })).toBeVisible();
}

async function choose(page: Page, option: string) {
  await page.locator('.accounts-header').getByRole('button', { name: 'Add sender account' }).click();
  await page.getByRole('dialog', { name: 'Add a sender account' }).getByRole('region', { name: option }).getByRole('button').click();
}

function collectAlerts(page: Page): string[] {
  const alerts: string[] = [];
  page.on('dialog', (dialog) => {
    alerts.push(dialog.message());
    void dialog.accept();
  });
  return alerts;
}

const report = (builtInConfigured: boolean, customConfigured: boolean, extra: Record<string, unknown> = {}) => ({
  value: {
    configured: builtInConfigured || customConfigured,
    builtInConfigured,
    customConfigured,
    customClientIdHint: customConfigured ? '1234…apps' : null,
    message: '',
    ...extra,
  },
});

const googleResult = {
  success: true,
  email: 'Founder@Example.com',
  name: 'Founder',
  providerAccountId: 'google-42',
  scopes: ['https://www.googleapis.com/auth/gmail.send'],
  connectedAt: '2030-01-01T00:00:00Z',
  configurationSource: 'velmora',
  message: 'Google account connected.',
};

test.describe('connect dialogs', () => {
  test('without the native sign-in commands the Google dialog says so and connects nothing', async ({ page }) => {
    await openAccounts(page);
    await choose(page, 'Gmail API');
    const dialog = page.getByRole('dialog', { name: 'Connect a Google sender' });
    await expect(dialog.locator('.google-oauth-message-error')).toHaveText('Command get_google_oauth_configuration not found');
    await expect(dialog.getByRole('button', { name: 'Velmora OAuth not configured' })).toBeDisabled();
    await expect(dialog).toContainText('No custom Desktop OAuth JSON is stored.');
  });

  test('Google: waits for the browser, then adds the sender; a second connection of it is refused', async ({ page }) => {
    const alerts = collectAlerts(page);
    await openAccounts(page, { get_google_oauth_configuration: report(true, false), connect_google_oauth: { hold: true } });
    await choose(page, 'Gmail API');
    const dialog = page.getByRole('dialog', { name: 'Connect a Google sender' });
    await dialog.getByRole('button', { name: 'Continue with Google' }).click();
    await expect(dialog.locator('.google-oauth-message-success')).toHaveText(
      'Opening your default browser. Complete Google authorization and return to Velmora.',
    );
    await expect(dialog.getByRole('button', { name: 'Waiting for Google…' })).toBeDisabled();
    await expect(dialog.getByRole('button', { name: 'Close Google setup' })).toBeDisabled();
    await page.mouse.click(5, 5);
    await page.keyboard.press('Escape');
    await expect(dialog).toBeVisible();
    expect((await commandCalls(page, 'connect_google_oauth'))[0].args).toEqual({ configurationSource: 'velmora' });

    await releaseHeld(page, 'connect_google_oauth', { value: googleResult });
    await expect(dialog).toHaveCount(0);
    const founder = page.getByRole('article', { name: 'Founder' });
    await expect(founder).toContainText('founder@example.com');
    await expect(founder).toContainText('Gmail API (OAuth)');
    await expect(founder.getByRole('button', { name: 'Reconnect' })).toBeVisible();

    await choose(page, 'Gmail API');
    await dialog.getByRole('button', { name: 'Continue with Google' }).click();
    await releaseHeld(page, 'connect_google_oauth', { value: googleResult });
    await expect.poll(() => alerts).toEqual(['This API sender account is already connected.']);
    await expect(page.getByRole('article', { name: 'Founder' })).toHaveCount(1);
  });

  test('Google: a failed sign-in shows its text and keeps the dialog', async ({ page }) => {
    await openAccounts(page, {
      get_google_oauth_configuration: report(true, true),
      connect_google_oauth: { error: 'Google OAuth task failed: the browser did not return within five minutes' },
    });
    await choose(page, 'Gmail API');
    const dialog = page.getByRole('dialog', { name: 'Connect a Google sender' });
    await expect(dialog).toContainText('Custom credentials ready');
    await dialog.getByRole('button', { name: 'Connect with custom client' }).click();
    await expect(dialog.locator('.google-oauth-message-error')).toHaveText('Google OAuth task failed: the browser did not return within five minutes');
    await expect(dialog.locator('.google-oauth-message-success')).toHaveText(
      'Opening your default browser. Complete Google authorization and return to Velmora.',
    );
    expect((await commandCalls(page, 'connect_google_oauth'))[0].args).toEqual({ configurationSource: 'custom' });
    await page.mouse.click(5, 5);
    await expect(dialog).toHaveCount(0);
  });

  test('Google: the client file is checked before it is read, then imported and the report reloaded', async ({ page }) => {
    await openAccounts(page, {
      get_google_oauth_configuration: [report(false, false), report(false, true)],
      import_google_oauth_configuration: { value: { success: true, clientIdHint: '1234…apps', message: 'Custom Google OAuth configuration saved.' } },
    });
    await choose(page, 'Gmail API');
    const dialog = page.getByRole('dialog', { name: 'Connect a Google sender' });
    const fileField = dialog.locator('input[type=file]');
    await expect(fileField).toHaveAttribute('accept', '.json,application/json');

    await fileField.setInputFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('{}') });
    await expect(dialog.locator('.google-oauth-message-error')).toHaveText('Select a Google OAuth credentials .json file.');
    await fileField.setInputFiles({ name: 'big.json', mimeType: 'application/json', buffer: Buffer.alloc(100_001, 32) });
    await expect(dialog.locator('.google-oauth-message-error')).toHaveText('The JSON file must be smaller than 100 KB.');
    expect(await commandCalls(page, 'import_google_oauth_configuration')).toEqual([]);

    const contents = '{"installed":{"client_id":"1234.apps"}}\n';
    await fileField.setInputFiles({ name: 'CLIENT.JSON', mimeType: 'text/plain', buffer: Buffer.from(contents) });
    await expect(dialog.locator('.google-oauth-message-success')).toHaveText('Custom Google OAuth configuration saved.');
    await expect(dialog).toContainText('Custom credentials ready');
    await expect(dialog.getByRole('button', { name: 'Replace JSON' })).toBeVisible();
    expect((await commandCalls(page, 'import_google_oauth_configuration'))[0].args).toEqual({ jsonContents: contents });
    expect(await commandCalls(page, 'get_google_oauth_configuration')).toHaveLength(2);
  });

  test('Microsoft: a client id is required, an empty tenant is "common", and a press on the backdrop does nothing', async ({ page }) => {
    await openAccounts(page, {
      get_microsoft_oauth_configuration: [report(false, false, { tenant: 'organizations' }), report(false, true, { tenant: 'common' })],
      save_custom_microsoft_oauth_configuration: {
        value: { success: true, clientIdHint: '0000…0000', tenant: 'common', message: 'Microsoft OAuth configuration saved.' },
      },
    });
    await choose(page, 'Microsoft Graph API');
    const dialog = page.getByRole('dialog', { name: 'Connect Microsoft sender' });
    await expect(dialog.getByLabel('Tenant')).toHaveValue('organizations');
    await expect(dialog.getByRole('button', { name: 'Built-in client not configured' })).toBeDisabled();
    await expect(dialog.getByRole('button', { name: 'Connect with custom app' })).toBeDisabled();
    await page.mouse.click(5, 5);
    await expect(dialog).toBeVisible();

    await dialog.getByRole('button', { name: 'Save Microsoft app' }).click();
    await expect(dialog.locator('.google-oauth-message-error')).toHaveText('Microsoft application (client) ID is required.');
    await dialog.getByLabel('Application (client) ID').fill(' 00000000-0000-0000-0000-000000000000 ');
    await dialog.getByLabel('Tenant').fill('  ');
    await dialog.getByRole('button', { name: 'Save Microsoft app' }).click();
    await expect(dialog.locator('.google-oauth-message-success')).toHaveText('Microsoft OAuth configuration saved.');
    await expect(dialog.getByLabel('Application (client) ID')).toHaveValue('');
    await expect(dialog).toContainText('Custom Microsoft app ready');
    await expect(dialog.getByRole('button', { name: 'Connect with custom app' })).toBeEnabled();
    expect((await commandCalls(page, 'save_custom_microsoft_oauth_configuration'))[0].args).toEqual({
      input: { clientId: '00000000-0000-0000-0000-000000000000', tenant: 'common' },
    });
    await dialog.getByRole('button', { name: 'Close Microsoft OAuth connection' }).click();
    await expect(dialog).toHaveCount(0);
  });

  test('Zoho: six data centres; the stored one is chosen; a connection adds the sender with its data centre', async ({ page }) => {
    await openAccounts(page, {
      get_zoho_oauth_configuration: report(true, false, { region: 'in' }),
      connect_zoho_oauth: {
        value: { ...googleResult, email: 'desk@example.in', name: 'Desk', providerAccountId: 'z-7', region: 'in', apiBaseUrl: 'https://mail.zoho.in' },
      },
    });
    await choose(page, 'Zoho Mail API');
    const dialog = page.getByRole('dialog', { name: 'Connect Zoho sender' });
    await expect(dialog.getByLabel('Zoho data centre').locator('option')).toHaveText([
      'United States / Global (.com)',
      'Europe (.eu)',
      'India (.in)',
      'Australia (.com.au)',
      'Japan (.jp)',
      'Canada (zohocloud.ca)',
    ]);
    await expect(dialog.getByLabel('Zoho data centre')).toHaveValue('in');
    await dialog.getByRole('button', { name: 'Connect Zoho' }).click();
    await expect(dialog).toHaveCount(0);
    const stored = await page.evaluate(() => JSON.parse(window.localStorage.getItem('velmora-sender-accounts')!).state.accounts);
    expect(stored).toEqual([
      expect.objectContaining({ email: 'desk@example.in', provider: 'zoho', connectionMethod: 'oauth', oauthRegion: 'in', oauthApiBaseUrl: 'https://mail.zoho.in', color: '#E42527' }),
    ]);
  });
});

test.describe('connected OAuth senders', () => {
  test('the settings dialog edits campaign preferences only', async ({ page }) => {
    await seedSenders(page, [oauthSender('outlook', { name: 'Office', email: 'office@example.com', color: '#0078D4', dailyLimit: 50 })]);
    await openAccounts(page);
    const office = page.getByRole('article', { name: 'Office' });
    await office.getByRole('button', { name: 'Open actions for Office' }).click();
    await office.getByRole('menuitem', { name: 'Edit Microsoft Graph API settings' }).click();
    const dialog = page.getByRole('dialog', { name: 'Edit sender settings' });
    await expect(dialog).toContainText('Microsoft Graph API sender');
    await expect(dialog).toContainText('Update campaign preferences without changing the Microsoft authorization or stored OAuth credentials.');
    await expect(dialog).toContainText('Microsoft OAuth connected sender');
    await expect(dialog.getByLabel('Display name')).toBeFocused();

    await dialog.getByLabel('Daily sending limit').fill('');
    await dialog.getByRole('button', { name: 'Save Microsoft settings' }).click();
    await expect(dialog.locator('.form-error')).toHaveText('Daily limit must be at least 1.');
    await dialog.getByLabel('Daily sending limit').fill('12.9');
    await dialog.getByLabel('Display name').fill('  Office Team ');
    await dialog.getByRole('button', { name: 'Use account color #31765C' }).click();
    await dialog.getByRole('checkbox', { name: 'Warmup' }).check();
    await dialog.getByRole('button', { name: 'Save Microsoft settings' }).click();
    await expect(dialog).toHaveCount(0);
    const stored = await page.evaluate(() => JSON.parse(window.localStorage.getItem('velmora-sender-accounts')!).state.accounts[0]);
    expect(stored).toMatchObject({ name: 'Office Team', dailyLimit: 12, color: '#31765C', warmupEnabled: true, oauthConnected: true, oauthProviderAccountId: 'outlook-1' });
  });

  test('reconnecting with a client that is gone opens the connect dialog and explains why', async ({ page }) => {
    const alerts = collectAlerts(page);
    await seedSenders(page, [oauthSender('gmail', { name: 'Founder', email: 'founder@example.com', oauthConfigurationSource: 'custom' })]);
    await openAccounts(page, { get_google_oauth_configuration: report(false, false) });
    await page.getByRole('article', { name: 'Founder' }).getByRole('button', { name: 'Reconnect' }).click();
    await expect(page.getByRole('dialog', { name: 'Connect a Google sender' })).toBeVisible();
    await expect.poll(() => alerts).toEqual([
      'The custom Google OAuth configuration previously used by this sender is no longer stored. Import the Desktop app credentials JSON in the Gmail API window, then reconnect the account.',
    ]);
    expect(await commandCalls(page, 'connect_google_oauth')).toEqual([]);
  });

  test('a reconnection asks for the same account and stores the new connection; the chooser waits meanwhile', async ({ page }) => {
    const alerts = collectAlerts(page);
    await seedSenders(page, [oauthSender('gmail', { name: 'Founder', email: 'founder@example.com', oauthConnected: false, status: 'disconnected' })]);
    await openAccounts(page, { get_google_oauth_configuration: report(true, false), connect_google_oauth: { hold: true } });
    const founder = page.getByRole('article', { name: 'Founder' });
    await expect(founder.locator('.account-status-badge')).toHaveText('Disconnected');
    await founder.getByRole('button', { name: 'Reconnect' }).click();
    await expect.poll(async () => (await commandCalls(page, 'connect_google_oauth')).map((call) => call.args)).toEqual([
      { expectedAccountKey: 'founder@example.com', configurationSource: 'velmora' },
    ]);
    await page.locator('.accounts-header').getByRole('button', { name: 'Add sender account' }).click();
    const chooser = page.getByRole('dialog', { name: 'Add a sender account' });
    await expect(chooser.getByRole('region', { name: 'Gmail API' }).getByRole('button')).toHaveText('Waiting for Google…');
    await expect(chooser.getByRole('region', { name: 'Gmail API' }).getByRole('button')).toBeDisabled();
    await page.keyboard.press('Escape');

    await releaseHeld(page, 'connect_google_oauth', { value: { ...googleResult, email: 'founder@example.com', providerAccountId: 'google-43' } });
    await expect.poll(() => alerts).toEqual(['founder@example.com was reconnected successfully. You can now resume the campaign.']);
    await expect(founder.locator('.account-status-badge')).toHaveText('Connected');
  });
});
