import { expect, test, type ConsoleMessage, type Page } from '@playwright/test';
import { installNativeStub, recordedCalls } from './nativeStub';
import { installUpdaterStub, mandatoryRelease, releaseDownload, releaseNotFound } from './updaterStub';

function watchForFaults(page: Page): string[] {
  const faults: string[] = [];
  page.on('pageerror', (error) => faults.push(`page error: ${error.message}`));
  page.on('console', (message: ConsoleMessage) => {
    if (message.type() === 'error' && /Content Security Policy|Refused to/i.test(message.text())) faults.push(message.text());
  });
  return faults;
}

async function shellOps(page: Page): Promise<string[]> {
  return (await recordedCalls(page)).filter((call) => call.handler === 'velmoraShell').map((call) => String(call.message.op));
}

function gate(page: Page) {
  return page.getByRole('alertdialog', { name: 'Update required to continue' });
}

async function openSettingsSection(page: Page, section: string) {
  await page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name: 'Settings' }).click();
  await page.getByRole('navigation', { name: 'Settings sections' }).getByRole('button', { name: section }).click();
}

test.describe('mandatory-update gate', () => {
  test('a mandatory release replaces the whole application with the gate', async ({ page }) => {
    const faults = watchForFaults(page);
    await installNativeStub(page);
    await installUpdaterStub(page, { releaseReplies: [mandatoryRelease()] });
    await page.goto('/');
    await expect(page.getByRole('heading', { level: 1, name: 'Home' })).toBeVisible();

    await expect(gate(page)).toBeVisible();
    await expect(page.getByRole('navigation', { name: 'Main navigation' })).toHaveCount(0);
    await expect(page.locator('.app-shell')).toHaveCount(0);
    await expect(gate(page)).toContainText('Velmora 0.2.0 is required for this installation.');
    await expect(gate(page).locator('.mandatory-update-facts')).toContainText('Installed version0.1.4');
    await expect(gate(page).getByText('Signed installer')).toBeVisible();
    await expect(page.getByRole('button', { name: 'Update Velmora now' })).toBeFocused();
    const layer = await page.locator('.mandatory-update-gate').evaluate((node) => {
      const style = getComputedStyle(node);
      const rect = node.getBoundingClientRect();
      return { position: style.position, zIndex: style.zIndex, width: rect.width, height: rect.height };
    });
    expect(layer).toEqual({ position: 'fixed', zIndex: '100000', width: 1280, height: 800 });
    // The card keeps its own light colours in the dark theme too.
    await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'dark'));
    expect(await page.locator('.mandatory-update-card').evaluate((node) => getComputedStyle(node).backgroundColor)).toBe('rgb(255, 253, 249)');
    expect(faults).toEqual([]);
  });

  test('installing shows the download, then relaunches', async ({ page }) => {
    await installNativeStub(page);
    await installUpdaterStub(page, { releaseReplies: [mandatoryRelease()], holdAfterChunks: 1 });
    await page.goto('/');
    await page.getByRole('button', { name: 'Update Velmora now' }).click();
    await expect(gate(page).getByText('25% downloaded')).toBeVisible();
    await expect(gate(page).locator('.mandatory-update-bar > span')).toHaveAttribute('style', 'width: 25%;');
    await expect(page.getByRole('button', { name: 'Installing required update…' })).toBeDisabled();
    await releaseDownload(page);
    await expect(gate(page).getByRole('alert')).toHaveText('Velmora 0.2.0 was installed. Relaunching…');
    await expect.poll(() => shellOps(page)).toContain('relaunch');
    expect((await shellOps(page)).filter((op) => op.startsWith('updater_'))).toEqual(['updater_check', 'updater_download_and_install']);
  });

  test('a refused signature keeps the gate up with the reason; "Check again" lifts it once nothing is required', async ({ page }) => {
    await installNativeStub(page);
    await installUpdaterStub(page, {
      releaseReplies: [mandatoryRelease(), releaseNotFound],
      failure: 'The update signature does not match the downloaded file.',
    });
    await page.goto('/');
    await page.getByRole('button', { name: 'Update Velmora now' }).click();
    await expect(gate(page).getByRole('alert')).toHaveText('Automatic update failed: The update signature does not match the downloaded file.');
    await expect(gate(page).locator('.mandatory-update-progress--error')).toHaveText('The update signature does not match the downloaded file.');
    expect(await shellOps(page)).not.toContain('relaunch');

    await page.getByRole('button', { name: 'Check again' }).click();
    await expect(gate(page)).toHaveCount(0);
    await expect(page.getByRole('heading', { level: 1, name: 'Home' })).toBeVisible();
  });

  test('a manual download address with the scheme ftp is refused', async ({ page }) => {
    await installNativeStub(page);
    await installUpdaterStub(page, { releaseReplies: [mandatoryRelease({ download_url: 'ftp://downloads.velmora.app/v' })] });
    await page.goto('/');
    await page.getByRole('button', { name: 'Manual download' }).click();
    await expect(gate(page).getByRole('alert')).toHaveText(
      'Could not open the manual update destination: The release destination uses an unsupported protocol.',
    );
    expect(await shellOps(page)).not.toContain('open_url');
  });

  test('on a narrow window the gate stacks its facts', async ({ page }) => {
    await page.setViewportSize({ width: 600, height: 700 });
    await installNativeStub(page);
    await installUpdaterStub(page, { releaseReplies: [mandatoryRelease()] });
    await page.goto('/');
    await expect(gate(page)).toBeVisible();
    const facts = await page.locator('.mandatory-update-facts > div').evaluateAll((nodes) => nodes.map((node) => node.getBoundingClientRect().left));
    expect(facts[0]).toBe(facts[1]);
  });
});

test.describe('settings page', () => {
  test('saves the draft on request; the theme changes only then; reset takes effect at once', async ({ page }) => {
    const faults = watchForFaults(page);
    await installNativeStub(page);
    await page.emulateMedia({ colorScheme: 'light' });
    await page.goto('/');
    await openSettingsSection(page, 'Application');
    const save = page.getByRole('button', { name: 'Save settings' });
    await expect(save).toBeDisabled();
    await page.getByLabel('Appearance').selectOption('dark');
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
    await save.click();
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
    await expect(page.getByText('Settings saved on this device.')).toBeVisible();
    await expect(save).toBeDisabled();
    const storedTheme = await page.evaluate(() => JSON.parse(localStorage.getItem('velmora-settings-v1') ?? '{}').state.settings.application.theme);
    expect(storedTheme).toBe('dark');

    await page.getByRole('button', { name: 'Reset defaults' }).click();
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
    await expect(page.getByText('Settings restored to Velmora defaults.')).toBeVisible();
    await expect(save).toBeDisabled();
    expect(faults).toEqual([]);
  });

  test('installs an offered update with its progress and relaunches', async ({ page }) => {
    const available = {
      status: 200,
      body: JSON.stringify({ success: true, release: { version: '0.2.0', mandatory: false, release_notes: 'Faster sends' } }),
    };
    await installNativeStub(page);
    // The gate's check and the page's own check both find the optional release.
    await installUpdaterStub(page, { releaseReplies: [available, available, available], holdAfterChunks: 1 });
    await page.goto('/');
    await openSettingsSection(page, 'Updates');
    await page.getByRole('button', { name: 'Check for updates' }).click();
    await expect(page.getByText('Velmora 0.2.0 is available.')).toBeVisible();
    await expect(page.getByText('Faster sends')).toBeVisible();
    await page.getByRole('button', { name: 'Install update' }).click();
    await expect(page.getByText('Downloading Velmora 0.2.0… 25%')).toBeVisible();
    await expect(page.getByRole('button', { name: 'Installing update…' })).toBeDisabled();
    await releaseDownload(page);
    await expect(page.getByText('Velmora 0.2.0 was installed. Relaunching…').first()).toBeVisible();
    await expect.poll(() => shellOps(page)).toContain('relaunch');
  });

  test('the about links open their destinations', async ({ page }) => {
    await installNativeStub(page, { refuseSchemes: ['mailto:'] });
    await page.goto('/');
    await openSettingsSection(page, 'About Velmora');
    await expect(page.getByRole('img', { name: 'Velmora' }).last()).toBeVisible();
    // The hero fits its panel: nothing runs out to the side.
    for (const width of [1280, 1000]) {
      await page.setViewportSize({ width, height: 800 });
      const overflow = await page.locator('.settings-about-hero').evaluate((node) => node.scrollWidth - node.clientWidth);
      expect(overflow).toBeLessThanOrEqual(0);
    }
    await page.getByRole('button', { name: /Documentation/ }).click();
    await expect(page.getByText('Documentation opened successfully.')).toBeVisible();
    await page.getByRole('button', { name: /Contact support/ }).click();
    await expect(page.getByText('A support email draft was opened in your browser.')).toBeVisible();
    const opened = (await recordedCalls(page)).filter((call) => call.message.op === 'open_url').map((call) => String(call.message.args?.url));
    expect(opened).toEqual([
      'https://velmora.app/docs',
      'mailto:support@velmora.app?subject=Velmora%20Support',
      expect.stringMatching(/^https:\/\/mail\.google\.com\/mail\/\?view=cm&fs=1&to=.+&su=Velmora%20Support$/),
    ]);
  });
});

test.describe('home dashboard', () => {
  test('an empty workspace shows its empty figures and leads to the pages where the work is done', async ({ page }) => {
    const faults = watchForFaults(page);
    await installNativeStub(page);
    await page.goto('/');
    await expect(page.getByRole('img', { name: 'Workspace score 0%' })).toHaveText('0%');
    await expect(page.getByText('0 of 4 setup steps complete')).toBeVisible();
    await expect(page.getByText('No campaigns created yet')).toBeVisible();
    await expect(page.locator('.metric-card')).toHaveCount(4);
    const columns = async () =>
      page.locator('.metric-grid').evaluate((node) => getComputedStyle(node).gridTemplateColumns.split(' ').length);
    expect(await columns()).toBe(4);
    await page.setViewportSize({ width: 1000, height: 800 });
    expect(await columns()).toBe(2);
    await page.setViewportSize({ width: 1280, height: 800 });

    await page.getByRole('button', { name: /Connect your first sender account/ }).click();
    await expect(page.locator('.topbar-title h1')).toHaveText('Sender Accounts');
    await page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name: 'Home' }).click();
    await page.getByRole('button', { name: 'Explore AI Studio' }).click();
    await expect(page.locator('.topbar-title h1')).toHaveText('AI Studio');
    expect(faults).toEqual([]);
  });
});
