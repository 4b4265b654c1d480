import { expect, test, type Page } from '@playwright/test';

const harness = '/e2e/harness/kit.html';

async function openDialog(page: Page) {
  await page.getByRole('button', { name: 'Open dialog' }).click();
  const dialog = page.getByRole('dialog', { name: 'Delete this campaign?' });
  await expect(dialog).toBeVisible();
  return dialog;
}

test.describe('kit dialogs', () => {
  test('Escape closes a dialog and gives focus back to its opener', async ({ page }) => {
    await page.goto(harness);
    const opener = page.getByRole('button', { name: 'Open dialog' });
    await opener.focus();
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: 'Delete this campaign?' });
    await expect(dialog).toBeVisible();
    await expect(dialog.getByRole('button', { name: 'Close' })).toBeFocused();

    await page.keyboard.press('Escape');
    await expect(dialog).toHaveCount(0);
    await expect(opener).toBeFocused();
  });

  test('Tab stays inside an open dialog', async ({ page }) => {
    await page.goto(harness);
    const dialog = await openDialog(page);
    const visited = new Set<string>();
    for (let step = 0; step < 6; step += 1) {
      await page.keyboard.press('Tab');
      visited.add(await page.evaluate(() => document.activeElement?.textContent?.trim() ?? ''));
      expect(await dialog.evaluate((node) => node.contains(document.activeElement))).toBe(true);
    }
    expect([...visited].sort()).toEqual(['Cancel', 'Delete', '×']);
  });

  test('a press on the backdrop closes the dialog, a press inside does not', async ({ page }) => {
    await page.goto(harness);
    const dialog = await openDialog(page);
    await dialog.getByText('This cannot be undone.').click();
    await expect(dialog).toBeVisible();
    await page.mouse.click(5, 5);
    await expect(dialog).toHaveCount(0);
  });

  test('the backdrop covers the window above the page', async ({ page }) => {
    await page.goto(harness);
    await openDialog(page);
    const box = await page.locator('.modal-backdrop').evaluate((node) => {
      const style = getComputedStyle(node);
      const rect = node.getBoundingClientRect();
      return { position: style.position, zIndex: style.zIndex, width: rect.width, height: rect.height };
    });
    expect(box).toEqual({ position: 'fixed', zIndex: '100', width: 1280, height: 800 });
  });
});

test.describe('kit toasts', () => {
  test('a toast shows its tone, can be dismissed, and leaves by itself', async ({ page }) => {
    // A paused clock: only runFor moves time, however long the steps between take.
    await page.clock.install({ time: new Date('2030-01-01T00:00:00Z') });
    await page.clock.pauseAt(new Date('2030-01-01T00:00:01Z'));
    await page.goto(harness);
    await page.getByRole('button', { name: 'Show toast' }).click();
    const region = page.getByRole('region', { name: 'Notifications' });
    const toast = region.locator('article.ui-toast--success');
    await expect(toast).toContainText('Saved');
    await expect(toast).toContainText('All good.');
    await toast.getByRole('button', { name: 'Dismiss notification' }).click();
    await expect(toast).toHaveCount(0);

    await page.getByRole('button', { name: 'Show quick toast' }).click();
    const quick = region.locator('article.ui-toast--info');
    await expect(quick).toHaveCount(1);
    await page.clock.runFor(1_199);
    await expect(quick).toHaveCount(1);
    await page.clock.runFor(1);
    await expect(quick).toHaveCount(0);
  });

  test('the toast region does not catch clicks meant for the page below', async ({ page }) => {
    await page.goto(harness);
    expect(await page.locator('.ui-toast-region').evaluate((node) => getComputedStyle(node).pointerEvents)).toBe('none');
  });
});

test.describe('kit tokens', () => {
  // A token's value as the browser resolves it, through a probe element's colour.
  const token = (page: Page, name: string) =>
    page.evaluate((property) => {
      const probe = document.createElement('span');
      probe.style.color = `var(${property})`;
      document.body.append(probe);
      const colour = getComputedStyle(probe).color;
      probe.remove();
      return colour;
    }, name);

  test('data-theme="dark" swaps the palette and leaves the kit tokens alone', async ({ page }) => {
    await page.goto(harness);
    expect(await token(page, '--white')).toBe('rgb(255, 255, 255)');
    expect(await token(page, '--maroon-800')).toBe('rgb(111, 29, 27)');
    expect(await token(page, '--ui-danger')).toBe('rgb(179, 52, 52)');
    await page.getByRole('button', { name: 'Toggle theme' }).click();
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
    expect(await token(page, '--white')).toBe('rgb(40, 34, 34)');
    // The dark accent is lighter than #8f3431, which read 2:1 as text and behind the buttons' text.
    expect(await token(page, '--maroon-800')).toBe('rgb(217, 115, 109)');
    expect(await token(page, '--ui-danger')).toBe('rgb(179, 52, 52)');
    expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe('rgb(23, 19, 19)');
    const searchBackground = await page.getByRole('searchbox', { name: 'Search harness' }).evaluate((node) => getComputedStyle(node).backgroundColor);
    expect(searchBackground).toBe('rgba(0, 0, 0, 0)');
  });

  test('a loading button is disabled and busy; the search field clears', async ({ page }) => {
    await page.goto(harness);
    const sending = page.getByRole('button', { name: 'Sending' });
    await expect(sending).toBeDisabled();
    await expect(sending).toHaveAttribute('aria-busy', 'true');
    await expect(sending.locator('.app-button-spinner')).toHaveCSS('animation-name', 'velmora-spin');

    const search = page.getByRole('searchbox', { name: 'Search harness' });
    await expect(page.getByRole('button', { name: 'Clear search' })).toHaveCount(0);
    await search.fill('acme');
    await page.getByRole('button', { name: 'Clear search' }).click();
    await expect(search).toHaveValue('');
    await expect(page.getByRole('button', { name: 'Clear search' })).toHaveCount(0);
  });
});
