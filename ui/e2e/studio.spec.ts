import { expect, test, type Locator, type Page } from '@playwright/test';
import { installNativeStub } from './nativeStub';

async function openStudio(page: Page) {
  await installNativeStub(page);
  await page.goto('/');
  await page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name: 'AI Studio', exact: true }).click();
  await expect(page.getByRole('heading', { level: 1, name: 'Velmora Studio' })).toBeVisible();
}

function canvas(page: Page): Locator {
  return page.getByRole('region', { name: 'Email design canvas' });
}

// The top-level blocks of the e-mail area, by their first words.
async function topLevelTexts(page: Page): Promise<string[]> {
  return canvas(page)
    .locator('.studio-email-document > .studio-canvas-block')
    .evaluateAll((nodes) =>
      nodes.map((node) => {
        const copy = node.cloneNode(true) as Element;
        copy.querySelectorAll('[data-studio-drop-zone], .studio-block-label, .studio-block-tools, .studio-resize-handles').forEach((extra) => extra.remove());
        return (copy.textContent ?? '').replace(/\s+/g, ' ').trim().slice(0, 40);
      }),
    );
}

// A native drag from the block's handle onto a drop zone, with one shared DataTransfer, as the
// browser delivers it: dragstart, dragenter and dragover on the zone, drop, dragend.
async function nativeDrag(page: Page, source: Locator, target: Locator) {
  const data = await page.evaluateHandle(() => new DataTransfer());
  await source.dispatchEvent('dragstart', { dataTransfer: data });
  await target.dispatchEvent('dragenter', { dataTransfer: data });
  await target.dispatchEvent('dragover', { dataTransfer: data });
  await expect(target).toHaveClass(/is-active/);
  await target.dispatchEvent('drop', { dataTransfer: data });
  await source.dispatchEvent('dragend', { dataTransfer: data });
}

async function useTemplate(page: Page, name: string) {
  await page.getByRole('button', { name: 'Add', exact: true }).click();
  await page.getByRole('menuitem', { name: /Templates/ }).click();
  const gallery = page.getByRole('dialog', { name: 'Template Library' });
  await gallery.getByRole('article', { name, exact: true }).click();
  return gallery;
}

// What a colour field shows of its value besides the picker (which some web views leave blank):
// the swatch's painted colour and the value written beside it.
async function shownColour(picker: Locator): Promise<{ swatch: string; text: string }> {
  return picker.evaluate((input) => {
    const field = input.closest('.ui-color-input');
    const swatch = field?.querySelector('.ui-color-input__swatch');
    return { swatch: swatch ? getComputedStyle(swatch).backgroundColor : '', text: field?.querySelector('.ui-color-input__value')?.textContent ?? '' };
  });
}

test.describe('Studio', () => {
  test('colour fields show their colour and its value beside the picker', async ({ page }) => {
    await openStudio(page);
    expect(await shownColour(page.getByLabel('Page background'))).toEqual({ swatch: 'rgb(243, 244, 246)', text: '#f3f4f6' });
    expect(await shownColour(page.getByLabel('Content background'))).toEqual({ swatch: 'rgb(255, 255, 255)', text: '#ffffff' });
    await page.getByLabel('Page background').fill('#123456');
    expect(await shownColour(page.getByLabel('Page background'))).toEqual({ swatch: 'rgb(18, 52, 86)', text: '#123456' });
  });

  test('a new canvas looks whole without the network: its picture comes with the application', async ({ page }) => {
    const outside: string[] = [];
    await page.route(/^https?:\/\/(?!127\.0\.0\.1[:/])/, (route) => {
      outside.push(route.request().url());
      return route.abort();
    });
    await openStudio(page);
    const picture = canvas(page).locator('img').first();
    await expect(picture).toBeVisible();
    await expect.poll(() => picture.evaluate((image: HTMLImageElement) => image.complete && image.naturalWidth)).toBeGreaterThan(0);
    expect(outside).toEqual([]);
  });

  test('starts from a built-in template, adds, moves and resizes blocks, undoes, and previews', async ({ page }) => {
    await openStudio(page);
    await expect(canvas(page).locator('[data-studio-block-id]').first()).toBeVisible();

    // The gallery previews the rendered e-mail in a sandboxed frame, then the template replaces the design.
    const gallery = await useTemplate(page, 'Cold Outreach');
    const frame = gallery.locator('iframe.studio-gallery-preview');
    await expect(frame).toHaveAttribute('sandbox', 'allow-same-origin');
    await expect(frame.contentFrame().getByText('A quick idea for {{company}}')).toBeVisible();
    await gallery.getByRole('button', { name: 'Use this template' }).click();
    await expect(gallery).toBeHidden();
    await expect(page.getByLabel('Email name')).toHaveValue('Cold Outreach');
    expect(await topLevelTexts(page)).toEqual([expect.stringMatching(/^A quick idea for \{\{company\}\}/), expect.stringMatching(/^You are receiving this email/)]);
    await expect(page.getByRole('button', { name: 'Undo', exact: true })).toBeDisabled();

    // A click on a palette card adds its block at the end of the top level and selects it.
    await page.getByRole('button', { name: 'Divider block' }).click();
    const divider = canvas(page).locator('.studio-email-document > .studio-canvas-block--divider');
    await expect(divider).toHaveClass(/is-primary-selected/);
    expect(await topLevelTexts(page)).toHaveLength(3);

    // A pointer drag of a palette card drops at the zone under the pointer: here, first in the email.
    const headingCard = page.getByRole('button', { name: 'Heading block' });
    const firstZone = canvas(page).locator('.studio-email-document > [data-studio-drop-zone="true"]').first();
    const from = await headingCard.boundingBox();
    if (!from) throw new Error('no palette card');
    await page.mouse.move(from.x + 20, from.y + 10);
    await page.mouse.down();
    await page.mouse.move(from.x + 60, from.y + 40, { steps: 4 });
    await expect(page.locator('.studio-pointer-drag-ghost')).toHaveText('Heading');
    const zone = await firstZone.boundingBox();
    if (!zone) throw new Error('no drop zone');
    await page.mouse.move(zone.x + zone.width / 2, zone.y + zone.height / 2, { steps: 6 });
    await expect(firstZone).toHaveClass(/is-pointer-active/);
    await page.mouse.up();
    await expect(page.locator('.studio-pointer-drag-ghost')).toHaveCount(0);
    const texts = await topLevelTexts(page);
    expect(texts).toHaveLength(4);
    expect(texts[0]).toBe('Your compelling headline');

    // Moving a block by its drag handle onto the last drop zone puts it last.
    const heading = canvas(page).locator('.studio-email-document > .studio-canvas-block--heading');
    await heading.click({ position: { x: 8, y: 8 } });
    await expect(heading).toHaveClass(/is-primary-selected/);
    const lastZone = canvas(page).locator('.studio-email-document > [data-studio-drop-zone="true"]').last();
    await nativeDrag(page, heading.getByTitle('Drag block'), lastZone);
    await expect.poll(() => topLevelTexts(page)).toEqual([
      expect.stringMatching(/^A quick idea/),
      expect.stringMatching(/^You are receiving/),
      '',
      'Your compelling headline',
    ]);

    // Resizing from the right handle previews the width and commits it on release. Edits of the
    // same selection within 650 ms join one undo step, so the resize waits that long after the move.
    await page.waitForTimeout(700);
    await expect(heading).toHaveClass(/is-primary-selected/);
    const handle = heading.getByTitle('Resize width from right');
    await handle.scrollIntoViewIfNeeded();
    const box = await handle.boundingBox();
    const blockBox = await heading.boundingBox();
    if (!box || !blockBox) throw new Error('no handle');
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x - blockBox.width / 2, box.y + box.height / 2, { steps: 5 });
    await expect(heading.locator('.studio-resize-measurement')).toHaveText(/^Width (4\d|5\d)%$/);
    await page.mouse.up();
    await expect(heading.locator('.studio-resize-measurement')).toHaveCount(0);
    const width = await heading.evaluate((node) => (node as HTMLElement).style.width);
    expect(width).toMatch(/^(4\d|5\d)%$/);
    await expect(page.getByRole('spinbutton', { name: 'Width', exact: true })).toHaveValue(width.replace('%', ''));

    // Undo takes back the resize, then the move.
    await page.getByRole('button', { name: 'Undo', exact: true }).click();
    await expect.poll(() => heading.evaluate((node) => (node as HTMLElement).style.width)).toBe('100%');
    await page.getByRole('button', { name: 'Undo', exact: true }).click();
    await expect.poll(() => topLevelTexts(page)).toEqual([
      'Your compelling headline',
      expect.stringMatching(/^A quick idea/),
      expect.stringMatching(/^You are receiving/),
      '',
    ]);
    await expect(page.getByRole('button', { name: 'Redo', exact: true })).toBeEnabled();

    // The width field takes a number typed key by key: "3" on its way to "35" is not cut to 10.
    await heading.click({ position: { x: 8, y: 8 } });
    const widthField = page.getByRole('spinbutton', { name: 'Width', exact: true });
    await widthField.selectText();
    await widthField.pressSequentially('35');
    await expect.poll(() => heading.evaluate((node) => (node as HTMLElement).style.width)).toBe('35%');
    await widthField.press('Tab');
    await expect(widthField).toHaveValue('35');

    // Preview mode fills the tokens with the sample data, hides the side panels and the drop zones.
    await page.getByRole('tab', { name: 'Preview' }).click();
    await expect(canvas(page).getByText('A quick idea for Acme Inc.')).toBeVisible();
    await expect(canvas(page).locator('[data-studio-drop-zone]')).toHaveCount(0);
    await expect(page.locator('.studio-sidebar')).toHaveCount(0);
    await expect(page.locator('.studio-properties')).toHaveCount(0);
    await expect(page.locator('.studio-status-bar')).toContainText('Preview mode');
    await page.getByRole('tab', { name: 'Design' }).click();
    await expect(canvas(page).getByText('A quick idea for {{company}}')).toBeVisible();

    // The design is saved, and opens again after a reload.
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await expect(page.locator('.studio-save-state')).toHaveText('Changes saved');
    await page.reload();
    await page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name: 'AI Studio', exact: true }).click();
    await expect(page.getByLabel('Email name')).toHaveValue('Cold Outreach');
    expect(await topLevelTexts(page)).toHaveLength(4);
  });

  test('the context menu, selection toolbar and guides act on the selection', async ({ page }) => {
    await openStudio(page);
    const gallery = await useTemplate(page, 'Simple Announcement');
    await gallery.getByRole('article', { name: 'Simple Announcement', exact: true }).dblclick();
    await expect(gallery).toBeHidden();

    const section = canvas(page).locator('.studio-email-document > .studio-canvas-block--section');
    const text = section.locator('.studio-canvas-block--text');
    await text.click({ button: 'right', position: { x: 4, y: 4 } });
    const menu = page.getByRole('menu', { name: 'Block actions' });
    await expect(menu.getByRole('menuitem', { name: 'Move up' })).toBeEnabled();
    await menu.getByRole('menuitem', { name: 'Move up' }).click();
    await expect(menu).toBeHidden();
    await expect(section.locator(':scope > .studio-canvas-block').first()).toHaveClass(/studio-canvas-block--text/);

    // Two blocks selected: alignment works, a locked block's tools refuse to move.
    await section.locator('.studio-canvas-block--heading').click({ modifiers: ['Shift'], position: { x: 4, y: 4 } });
    const toolbar = page.getByRole('toolbar', { name: 'Selection tools' });
    await expect(toolbar).toContainText('2 selected');
    await toolbar.getByRole('button', { name: 'Align right (R)' }).click();
    await expect(section.locator('.studio-canvas-block--text')).toHaveCSS('text-align', 'right');
    await toolbar.getByRole('button', { name: 'Lock selection' }).click();
    await expect(toolbar.getByRole('button', { name: 'Unlock selection' })).toBeVisible();
    await expect(section.locator('.studio-canvas-block--heading')).toHaveClass(/is-locked/);
    await expect(section.locator('.studio-canvas-block--heading').getByTitle('Unlock block to move')).toHaveAttribute('draggable', 'false');
    await expect(section.locator('.studio-resize-handles')).toHaveCount(0);

    // A press on a palette card released within 6 px is a click: the block goes last.
    const spacerCard = page.getByRole('button', { name: 'Spacer block' });
    await spacerCard.scrollIntoViewIfNeeded();
    const card = await spacerCard.boundingBox();
    if (!card) throw new Error('no palette card');
    await page.mouse.move(card.x + 20, card.y + 10);
    await page.mouse.down();
    await page.mouse.move(card.x + 23, card.y + 13, { steps: 2 });
    await expect(page.locator('.studio-pointer-drag-ghost')).toHaveCount(0);
    await page.mouse.up();
    await expect(canvas(page).locator('.studio-email-document > .studio-canvas-block').last()).toHaveClass(/studio-canvas-block--spacer/);

    // Guides: the grid and rulers show, and the preferences are stored.
    await page.getByRole('button', { name: 'Guides', exact: true }).click();
    const guides = page.getByRole('dialog', { name: 'Canvas Guides' });
    await guides.getByRole('switch', { name: /Show grid/ }).check();
    await guides.getByRole('switch', { name: /Show rulers/ }).check();
    await guides.getByRole('button', { name: 'Vertical Guide' }).click();
    await expect(guides).toContainText('1 saved');
    await guides.getByRole('button', { name: 'Done' }).click();
    await expect(canvas(page)).toHaveClass(/has-studio-rulers/);
    await expect(canvas(page).locator('.studio-ruler--horizontal span')).toHaveCount(13);
    await expect(canvas(page).locator('.studio-guide--custom')).toHaveCount(1);
    const stored = await page.evaluate(() => JSON.parse(window.localStorage.getItem('velmora-studio-canvas-preferences-v1') ?? '{}'));
    expect(stored).toMatchObject({ gridVisible: true, rulersVisible: true, guides: [{ axis: 'vertical', position: 120 }] });

    // Layers: Escape cancels a rename, Enter applies the trimmed name.
    await page.getByRole('button', { name: 'Layers', exact: true }).click();
    const layers = page.getByRole('complementary', { name: 'Layers' });
    const spacerRow = layers.locator('.studio-layer-row').last();
    await spacerRow.locator('.studio-layer-row__name').dblclick();
    await layers.getByLabel('Layer name').fill('Scratch name');
    await layers.getByLabel('Layer name').press('Escape');
    await expect(layers.getByLabel('Layer name')).toHaveCount(0);
    await expect(spacerRow.locator('.studio-layer-row__name')).toHaveText('Spacer');
    await spacerRow.getByRole('button', { name: 'Rename layer' }).click();
    await layers.getByLabel('Layer name').fill('  Breathing room  ');
    await layers.getByLabel('Layer name').press('Enter');
    await expect(spacerRow.locator('.studio-layer-row__name')).toHaveText('Breathing room');
  });

  test('a saved template with scripts in its content stays inert in the gallery preview and on the canvas', async ({ page }) => {
    const style = {
      backgroundColor: 'transparent',
      padding: { top: 12, right: 16, bottom: 12, left: 16 },
      margin: { top: 0, right: 0, bottom: 0, left: 0 },
      border: { width: 0, style: 'solid', color: '#e5e7eb', radius: 0 },
      typography: { fontFamily: 'Arial, sans-serif', fontSize: 16, fontWeight: 400, lineHeight: 1.5, letterSpacing: 0, align: 'left', color: '#374151' },
      width: '100%',
    };
    const hostile =
      'Hello <img src="data:image/png;base64,broken" onerror="window.top.__studioScriptRan = \'onerror\'"><script>window.top.__studioScriptRan = \'inline\'</script><a href="javascript:window.top.__studioScriptRan = \'link\'">link</a>';
    const template = {
      id: 'user-template-1',
      name: 'Hostile',
      description: 'Scripts in the content',
      category: 'custom',
      tags: [],
      createdAt: '2025-01-01T00:00:00.000Z',
      updatedAt: '2999-01-01T00:00:00.000Z',
      source: 'user',
      document: {
        id: 'template-document-1',
        name: 'Hostile',
        createdAt: '2025-01-01T00:00:00.000Z',
        updatedAt: '2025-01-01T00:00:00.000Z',
        settings: { width: 640, backgroundColor: '#f3f4f6', contentBackgroundColor: '#ffffff', preheader: '', subject: 'Hi' },
        blocks: [{ id: 'text-1', type: 'text', name: 'Text', content: hostile, children: [], style }],
      },
    };
    await page.addInitScript((stored) => {
      window.localStorage.setItem('velmora-studio-template-library-v1', JSON.stringify({ version: 1, templates: [stored] }));
    }, template);
    await openStudio(page);

    const gallery = await useTemplate(page, 'Hostile');
    const frame = gallery.locator('iframe.studio-gallery-preview');
    await expect(frame.contentFrame().getByText('Hello')).toBeVisible();
    await expect(frame.contentFrame().locator('script, img, [onerror]')).toHaveCount(0);
    await gallery.getByRole('button', { name: 'Use this template' }).click();

    const text = canvas(page).locator('.studio-canvas-block--text');
    await expect(text).toContainText('Hello');
    await expect(text.locator('script, img, [onerror]')).toHaveCount(0);
    await page.getByRole('tab', { name: 'Preview' }).click();
    await expect(canvas(page).locator('a[href^="javascript" i]')).toHaveCount(0);
    await canvas(page).getByText('link').click();
    expect(await page.evaluate(() => (window as unknown as { __studioScriptRan?: string }).__studioScriptRan)).toBeUndefined();
  });
});
