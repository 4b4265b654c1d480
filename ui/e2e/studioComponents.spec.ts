import { expect, test, type Page } from '@playwright/test';
import { installNativeStub } from './nativeStub';

async function openStudio(page: Page) {
  await installNativeStub(page);
  await page.goto('/');
  await page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name: 'AI Studio', exact: true }).click();
  await expect(page.getByRole('heading', { level: 1, name: 'Velmora Studio' })).toBeVisible();
}

function topLevelBlocks(page: Page) {
  return page.getByRole('region', { name: 'Email design canvas' }).locator('.studio-email-document > .studio-canvas-block');
}

test.describe('studio components, checks and import', () => {
  test('a selection is saved once as a component and inserted as a linked instance', async ({ page }) => {
    await openStudio(page);
    await expect(topLevelBlocks(page)).toHaveCount(2);
    await page.locator('body').click({ position: { x: 5, y: 5 } });
    await page.keyboard.press('ArrowDown');
    await page.getByTitle('Save selection as component').click();
    const save = page.getByRole('dialog', { name: 'Save reusable component' });
    await expect(save).toContainText('Save 1 selected block to your library.');
    await expect(save.getByPlaceholder('Example: Premium newsletter header')).toHaveValue('Hero Section');
    await save.getByPlaceholder('newsletter, premium, header').fill('Hero, HERO, top');
    await save.getByRole('button', { name: 'Save component' }).click();
    await expect(save).toHaveCount(0);
    await expect(page.locator('.studio-component-toast')).toHaveText('Saved "Hero Section" to the component library.');

    await page.getByTitle('Save selection as component').click();
    const again = page.getByRole('dialog', { name: 'Save reusable component' });
    await expect(again).toContainText('A component with identical content already exists:');
    await expect(again.getByRole('button', { name: 'Save component' })).toBeDisabled();
    await again.getByRole('button', { name: 'Cancel' }).click();

    await page.getByTitle('Open reusable component library').click();
    const library = page.getByRole('dialog', { name: 'Component library' });
    await expect(library).toContainText('1 reusable component · drag a card onto the canvas');
    await expect(library.locator('.studio-component-card__chips')).toContainText('hero');
    await library.getByRole('button', { name: 'Insert', exact: true }).click();
    await expect(library).toHaveCount(0);
    await expect(page.locator('.studio-component-toast')).toHaveText('Inserted "Hero Section".');
    await expect(topLevelBlocks(page)).toHaveCount(3);
    const stored = await page.evaluate(() => JSON.parse(window.localStorage.getItem('velmora-studio-component-library-v1') ?? '[]'));
    expect(stored).toHaveLength(1);
    expect(stored[0]).toMatchObject({ name: 'Hero Section', tags: ['hero', 'top'], useCount: 1, version: 1 });
  });

  test('a component card dragged out of the library lands at the drop zone under the pointer', async ({ page }) => {
    await openStudio(page);
    await page.locator('body').click({ position: { x: 5, y: 5 } });
    await page.keyboard.press('ArrowDown');
    await page.getByTitle('Save selection as component').click();
    await page.getByRole('dialog', { name: 'Save reusable component' }).getByRole('button', { name: 'Save component' }).click();
    await page.getByTitle('Open reusable component library').click();
    const library = page.getByRole('dialog', { name: 'Component library' });
    const card = library.locator('.studio-component-card').first();
    // The first top-level zone sits under the dialog's backdrop until the drag starts.
    const zone = page.locator('.studio-email-document > .studio-drop-zone').first();
    const from = await card.boundingBox();
    if (!from) throw new Error('no component card');
    await page.mouse.move(from.x + 20, from.y + 20);
    await page.mouse.down();
    await page.mouse.move(from.x + 40, from.y + 40, { steps: 4 });
    await expect(library).toHaveClass(/is-card-dragging/);
    const canvasBox = await page.getByRole('region', { name: 'Email design canvas' }).boundingBox();
    if (!canvasBox) throw new Error('no canvas');
    await page.mouse.move(canvasBox.x + canvasBox.width / 2, canvasBox.y + canvasBox.height / 2, { steps: 6 });
    // Drop zones open up while a drag is over the stage: measure the first one once it has.
    await expect(page.getByRole('region', { name: 'Email design canvas' })).toHaveClass(/is-dragging/);
    await expect.poll(async () => (await zone.boundingBox())?.height ?? 0).toBeGreaterThan(20);
    const to = await zone.boundingBox();
    if (!to) throw new Error('no drop zone');
    await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 6 });
    await page.mouse.up();
    await expect(page.locator('.studio-component-toast')).toHaveText('Inserted "Hero Section" from the component library.');
    await expect(topLevelBlocks(page)).toHaveCount(3);
    await expect(topLevelBlocks(page).first().locator(':scope > .studio-linked-status-badge')).toHaveText('Linked');
    // Once the drag is over, the dialog takes the pointer again and shows the recorded use.
    await expect(library).toBeVisible();
    await expect(card.locator('dt:text-is("Used") + dd')).toHaveText('1');
    await library.getByRole('button', { name: 'Close', exact: true }).click();
    await expect(library).toHaveCount(0);
  });

  test('the pre-send check and an imported document', async ({ page }) => {
    await openStudio(page);
    await page.getByRole('button', { name: /^Check/ }).click();
    const panel = page.getByRole('complementary', { name: 'Pre-send check' });
    await expect(panel.locator('.studio-validation-score')).toContainText('100/100');
    await panel.getByRole('button', { name: 'Close pre-send check' }).click();

    await page.getByRole('button', { name: 'Document' }).click();
    await page.getByRole('menuitem', { name: /Import \/ Export/ }).click();
    const dialog = page.getByRole('dialog', { name: 'Import or Export' });
    await expect(dialog.locator('.studio-export-readiness')).toContainText('Export readiness: 100/100');
    const area = dialog.getByPlaceholder('Paste an Velmora Studio document JSON object here');
    await area.fill('<html>not json</html>');
    await dialog.getByRole('button', { name: 'Import Pasted JSON' }).click();
    await expect(dialog.locator('.studio-import-export__error')).not.toBeEmpty();
    await expect(page.getByLabel('Email name')).toHaveValue('Untitled Email');
    const pasted = {
      id: 'document-pasted',
      name: 'Pasted design',
      settings: { width: 600 },
      blocks: [{ id: 'text-1', type: 'text', name: 'Text', content: 'Hello {{first_name}}', style: {}, children: [] }],
    };
    await area.fill(JSON.stringify(pasted));
    await dialog.getByRole('button', { name: 'Import Pasted JSON' }).click();
    await expect(dialog).toHaveCount(0);
    await expect(page.getByLabel('Email name')).toHaveValue('Pasted design');
    await expect(topLevelBlocks(page)).toHaveCount(1);
    await expect(topLevelBlocks(page).first()).toContainText('Hello {{first_name}}');
    const draft = await page.evaluate(() => JSON.parse(window.localStorage.getItem('velmora-studio-autosave-v1') ?? 'null'));
    expect(draft.document).toMatchObject({ id: 'document-pasted', name: 'Pasted design' });
  });
});
