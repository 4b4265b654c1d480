import { expect, test, type ConsoleMessage, type Page } from '@playwright/test';
import { installNativeStub, recordedCalls } from './nativeStub';

const pages = [
  ['home', 'Home'],
  ['campaigns', 'Campaigns'],
  ['contacts', 'Contacts'],
  ['accounts', 'Sender Accounts'],
  ['warmup', 'Warm-up'],
  ['ai-studio', 'AI Studio'],
  ['call-center', 'Call Center'],
  ['analytics', 'Analytics'],
  ['sender-health', 'Sender Health'],
  ['templates', 'Templates'],
  ['settings', 'Settings'],
] as const;

// Any policy violation or script failure on the page fails the test that caused it.
function watchForFaults(page: Page): string[] {
  const faults: string[] = [];
  page.on('pageerror', (error) => faults.push(`page error: ${error.message}`));
  page.on('console', (message: ConsoleMessage) => {
    if (message.type() === 'error' && /Content Security Policy|Refused to/i.test(message.text())) faults.push(message.text());
  });
  return faults;
}

function navigation(page: Page) {
  return page.getByRole('navigation', { name: 'Main navigation' });
}

// A paused clock: only runFor moves time, however long the steps between take.
async function pauseClock(page: Page) {
  await page.clock.install({ time: new Date('2030-01-01T00:00:00Z') });
  await page.clock.pauseAt(new Date('2030-01-01T00:00:01Z'));
}

async function seedSettings(page: Page, settings: Record<string, unknown>) {
  await page.addInitScript((stored) => {
    window.localStorage.setItem('velmora-settings-v1', JSON.stringify({ state: { settings: stored }, version: 3 }));
  }, settings);
}

test.describe('application frame', () => {
  test('every page is reachable from the navigation and shown alone', async ({ page }) => {
    const faults = watchForFaults(page);
    await installNativeStub(page);
    await page.goto('/');
    await expect(page).toHaveTitle('Velmora');
    await expect(page.locator('.topbar-title h1')).toHaveText('Home');

    for (const [id, label] of pages) {
      await navigation(page).getByRole('button', { name: label, exact: true }).click();
      await expect(page.locator('.topbar-title h1')).toHaveText(label);
      await expect(navigation(page).locator('[aria-current="page"]')).toHaveText(label);
      await expect(page.locator('main.page-content > *')).toHaveCount(1);
      await expect(page.getByRole('button', { name: 'New campaign' })).toHaveCount(id === 'campaigns' ? 0 : 1);
      await expect(page.locator('.page-context')).toHaveText(id === 'campaigns' ? 'Campaign Operations' : 'Velmora Desktop');
    }

    await navigation(page).getByRole('button', { name: 'Call Center' }).click();
    await expect(page.getByRole('heading', { level: 2, name: 'Call Center' })).toBeVisible();
    await expect(page.getByText('Coming soon')).toBeVisible();

    await page.getByRole('button', { name: 'New campaign' }).click();
    await expect(page.locator('.topbar-title h1')).toHaveText('Campaigns');
    expect(faults).toEqual([]);
  });

  test('the automatic release check asks the core 2.5 s after start', async ({ page }) => {
    await pauseClock(page);
    await installNativeStub(page);
    await page.goto('/');
    await expect(page.locator('.topbar-title h1')).toHaveText('Home');
    // The timer is armed once the shell has answered the version and platform reads (the frame's
    // and the mandatory-update gate's).
    await expect.poll(async () => (await recordedCalls(page)).filter((call) => call.handler === 'velmoraShell').length).toBe(4);
    const releaseRequests = async () =>
      (await recordedCalls(page)).filter((call) => call.message.cmd === 'release_get_json').map((call) => call.message.args);
    const request = { request: { url: 'http://127.0.0.1:9/api/releases/latest?product=velmora_desktop&channel=stable&platform=linux&arch=x86_64' } };
    await page.clock.runFor(2_499);
    // Only the gate's policy check, 1.2 s after start, has asked so far.
    await expect.poll(releaseRequests).toEqual([request]);
    await page.clock.runFor(1);
    await expect.poll(releaseRequests).toEqual([request, request]);
  });

  test('no release request while automatic checks are off', async ({ page }) => {
    await pauseClock(page);
    // The frame asks the settings' channel; the mandatory-update gate always asks "stable".
    await seedSettings(page, { updates: { automaticChecks: false, channel: 'beta' } });
    await installNativeStub(page);
    await page.goto('/');
    await expect(page.locator('.topbar-title h1')).toHaveText('Home');
    await page.clock.runFor(7 * 3_600_000);
    const urls = (await recordedCalls(page))
      .filter((call) => call.message.cmd === 'release_get_json')
      .map((call) => String((call.message.args?.request as { url?: string } | undefined)?.url));
    expect(urls.length).toBeGreaterThan(0);
    expect(urls.filter((url) => !url.includes('channel=stable'))).toEqual([]);
  });

  test('the support button opens a support e-mail, else the contact page', async ({ page }) => {
    await installNativeStub(page, { refuseSchemes: ['mailto:'] });
    await page.goto('/');
    await page.getByRole('button', { name: 'Help and support' }).click();
    await expect
      .poll(async () => (await recordedCalls(page)).filter((call) => call.message.op === 'open_url').map((call) => String(call.message.args?.url)))
      .toEqual([expect.stringMatching(/^mailto:.+\?subject=Velmora%20Desktop%20Support$/), expect.stringMatching(/^https:\/\/.+\/contact$/)]);
  });
});

test.describe('theme', () => {
  const background = (page: Page) => page.evaluate(() => getComputedStyle(document.body).backgroundColor);

  test('a stored dark theme darkens the whole frame; light keeps it light', async ({ page }) => {
    await seedSettings(page, { application: { theme: 'dark' } });
    await installNativeStub(page);
    await page.goto('/');
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
    expect(await background(page)).toBe('rgb(23, 19, 19)');
    expect(await page.evaluate(() => document.documentElement.style.colorScheme)).toBe('dark');
    expect(await page.locator('.topbar').evaluate((node) => getComputedStyle(node).backgroundColor)).toBe('rgba(32, 27, 27, 0.9)');

    await seedSettings(page, { application: { theme: 'light' } });
    await page.reload();
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
    expect(await background(page)).toBe('rgb(246, 242, 237)');
  });

  test('"system" follows the system preference without a restart', async ({ page }) => {
    await page.emulateMedia({ colorScheme: 'light' });
    await installNativeStub(page);
    await page.goto('/');
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
    await page.emulateMedia({ colorScheme: 'dark' });
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
    await expect.poll(() => background(page)).toBe('rgb(23, 19, 19)');
    await page.emulateMedia({ colorScheme: 'light' });
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
  });
});

test.describe('keyboard', () => {
  test('Tab walks the navigation in order with a visible focus ring, and Enter opens a page', async ({ page }) => {
    await installNativeStub(page);
    await page.goto('/');
    await expect(page.locator('.topbar-title h1')).toHaveText('Home');

    // The sidebar's close button is hidden on a wide window, so the first stop is Home.
    const labels: string[] = [];
    for (let step = 0; step < pages.length; step += 1) {
      await page.keyboard.press('Tab');
      labels.push(await page.evaluate(() => document.activeElement?.textContent ?? ''));
    }
    expect(labels).toEqual(pages.map(([, label]) => label));
    const outline = await page.evaluate(() => getComputedStyle(document.activeElement!).outlineStyle);
    expect(outline).not.toBe('none');

    await page.keyboard.press('Enter');
    await expect(page.locator('.topbar-title h1')).toHaveText('Settings');

    await page.keyboard.press('Tab');
    await expect(page.getByRole('button', { name: 'Help and support' })).toBeFocused();
    await page.keyboard.press('Tab');
    await expect(page.getByRole('searchbox', { name: 'Search Velmora' })).toBeFocused();
    await page.keyboard.press('Tab');
    await expect(page.getByRole('button', { name: 'New campaign' })).toBeFocused();
  });

  test('on a narrow window the sidebar drawer closes and opens from the keyboard, focus following', async ({ page }) => {
    await page.setViewportSize({ width: 700, height: 700 });
    await installNativeStub(page);
    await page.goto('/');
    const close = page.getByRole('button', { name: 'Close sidebar' });
    await expect(close).toBeVisible();
    await page.keyboard.press('Tab');
    await expect(close).toBeFocused();
    await page.keyboard.press('Enter');

    const open = page.getByRole('button', { name: 'Open sidebar' });
    await expect(open).toBeFocused();
    await expect(page.locator('.sidebar')).toBeHidden();
    // The closed drawer takes no focus.
    await page.keyboard.press('Tab');
    await expect(page.getByRole('button', { name: 'New campaign' })).toBeFocused();

    await open.focus();
    await page.keyboard.press('Enter');
    await expect(close).toBeFocused();
    await expect(page.locator('.sidebar')).toBeVisible();
  });
});
