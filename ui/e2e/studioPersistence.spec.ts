import { expect, test, type Page } from '@playwright/test';
import { installNativeStub } from './nativeStub';

const DOCUMENT_KEY = 'velmora.studio.standalone.document.v1';
const AUTOSAVE_KEY = 'velmora-studio-autosave-v1';

async function openStudio(page: Page) {
  await page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name: 'AI Studio', exact: true }).click();
  await expect(page.getByRole('heading', { level: 1, name: 'Velmora Studio' })).toBeVisible();
}

function storedJson(page: Page, key: string): Promise<{ name?: string; document?: { name: string } } | null> {
  return page.evaluate((name) => {
    const text = window.localStorage.getItem(name);
    return text === null ? null : JSON.parse(text);
  }, key);
}

// Seeds the stores once, before the first load only (a reload keeps what the page wrote).
async function seedOnce(page: Page, entries: Record<string, string>) {
  await page.addInitScript((values) => {
    if (window.sessionStorage.getItem('studio-seeded')) return;
    window.sessionStorage.setItem('studio-seeded', '1');
    for (const [key, value] of Object.entries(values)) window.localStorage.setItem(key, value);
  }, entries);
}

function studioDocument(name: string, updatedAt: string) {
  return {
    id: 'document-1-seed',
    name,
    createdAt: updatedAt,
    updatedAt,
    settings: { width: 640, backgroundColor: '#f3f4f6', contentBackgroundColor: '#ffffff', preheader: 'Pre', subject: 'Subject' },
    blocks: [],
  };
}

test.describe('studio persistence in the page', () => {
  test('an edit is kept as a draft, then saved automatically, and survives a reload', async ({ page }) => {
    await installNativeStub(page);
    await page.goto('/');
    await openStudio(page);
    const name = page.getByLabel('Email name');
    await name.fill('Autumn newsletter');
    await expect.poll(() => storedJson(page, AUTOSAVE_KEY).then((record) => record?.document?.name ?? null), { timeout: 4000, intervals: [50] }).toBe('Autumn newsletter');
    await expect.poll(() => storedJson(page, DOCUMENT_KEY).then((document) => document?.name ?? null), { timeout: 5000 }).toBe('Autumn newsletter');
    await expect.poll(() => storedJson(page, AUTOSAVE_KEY)).toBeNull();
    await page.reload();
    await openStudio(page);
    await expect(page.getByLabel('Email name')).toHaveValue('Autumn newsletter');
    await expect(page.getByRole('dialog', { name: 'Unsaved Draft Found' })).toHaveCount(0);
  });

  test('a newer draft left by a closed window is offered and restored', async ({ page }) => {
    await installNativeStub(page);
    await seedOnce(page, {
      [DOCUMENT_KEY]: JSON.stringify(studioDocument('Saved version', '2026-01-01T10:00:00.000Z')),
      [AUTOSAVE_KEY]: JSON.stringify({ version: 1, savedAt: '2026-01-01T10:00:01.500Z', document: studioDocument('Draft version', '2026-01-01T10:00:01.000Z') }),
    });
    await page.goto('/');
    await openStudio(page);
    const dialog = page.getByRole('dialog', { name: 'Unsaved Draft Found' });
    await expect(dialog).toContainText('Draft version');
    await expect(page.getByLabel('Email name')).toHaveValue('Saved version');
    await dialog.getByRole('button', { name: 'Restore Draft' }).click();
    await expect(dialog).toHaveCount(0);
    await expect(page.getByLabel('Email name')).toHaveValue('Draft version');
    await expect.poll(() => storedJson(page, DOCUMENT_KEY).then((document) => document?.name ?? null), { timeout: 5000 }).toBe('Draft version');
  });

  test('a damaged stored document opens a new design and a damaged draft is set aside', async ({ page }) => {
    await installNativeStub(page);
    await seedOnce(page, { [DOCUMENT_KEY]: '[1,2,3]', [AUTOSAVE_KEY]: '{"version":2}' });
    await page.goto('/');
    await openStudio(page);
    await expect(page.getByLabel('Email name')).toHaveValue('Untitled Email');
    await expect(page.getByRole('dialog', { name: 'Unsaved Draft Found' })).toHaveCount(0);
    const keys = await page.evaluate(() => Object.keys(window.localStorage));
    expect(keys.some((key) => key.startsWith(`${'velmora-studio-autosave-v1'}.invalid.`))).toBe(true);
    expect(keys).not.toContain(AUTOSAVE_KEY);
  });

  test('a save into full storage is reported and retried after the next edit', async ({ page }) => {
    await installNativeStub(page);
    await page.addInitScript((key) => {
      const original = Storage.prototype.setItem;
      Storage.prototype.setItem = function (name: string, value: string) {
        if (name === key && (window as unknown as { __storageFull?: boolean }).__storageFull !== false) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
        return original.call(this, name, value);
      };
    }, DOCUMENT_KEY);
    await page.goto('/');
    await openStudio(page);
    await page.getByLabel('Email name').fill('Full disk');
    await page.keyboard.press('Control+s');
    const alert = page.locator('.studio-notification--error');
    await expect(alert).toContainText('Studio could not save');
    await expect(alert).toContainText('Velmora Studio could not save this document to local storage. Check available disk space and browser storage permissions.');
    await page.waitForTimeout(2500);
    expect(await storedJson(page, DOCUMENT_KEY)).toBeNull();
    await page.evaluate(() => ((window as unknown as { __storageFull?: boolean }).__storageFull = false));
    await page.getByLabel('Email name').fill('Space again');
    await expect.poll(() => storedJson(page, DOCUMENT_KEY).then((document) => document?.name ?? null), { timeout: 5000 }).toBe('Space again');
  });
});
