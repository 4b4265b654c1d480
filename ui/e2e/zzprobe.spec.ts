import { expect, test } from '@playwright/test';
import { installNativeStub } from './nativeStub';
test('shot', async ({ page }) => {
  await installNativeStub(page);
  await page.goto('/');
  await page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name: 'AI Studio', exact: true }).click();
  await page.waitForTimeout(500);
  await page.locator('.studio-canvas-block').first().click();
  await page.waitForTimeout(300);
  await page.screenshot({ path: '/tmp/studio-sel.png' });
  const footer = page.locator('.studio-canvas-block--footer');
  await footer.scrollIntoViewIfNeeded();
  await page.screenshot({ path: '/tmp/studio-footer.png' });
  console.log(await footer.evaluate((el) => { const e = el.querySelector('.studio-rich-text-editor')!; const s = getComputedStyle(e); return [s.color, getComputedStyle(el).backgroundColor, el.outerHTML.slice(0, 600)].join('\n'); }));
});
