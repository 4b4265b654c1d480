import { expect, test, type Page } from '@playwright/test';
import { layoutProblems } from './layoutChecks';
import { installNativeStub } from './nativeStub';

// The window sizes the application must work at: a common laptop and the smallest window.
const SIZES = [
  { width: 1280, height: 800 },
  { width: 1000, height: 680 },
];

const PAGES = ['Home', 'Campaigns', 'Contacts', 'Sender Accounts', 'Warm-up', 'AI Studio', 'Call Center', 'Analytics', 'Sender Health', 'Templates', 'Settings'];

function navigation(page: Page) {
  return page.getByRole('navigation', { name: 'Main navigation' });
}

async function openStudio(page: Page): Promise<void> {
  await installNativeStub(page);
  await page.goto('/');
  await navigation(page).getByRole('button', { name: 'AI Studio', exact: true }).click();
}

for (const size of SIZES) {
  test.describe(`${size.width}×${size.height}`, () => {
    test.use({ viewport: size });

    test('no page reaches past the window, and every navigation entry can be reached', async ({ page }) => {
      await installNativeStub(page);
      await page.goto('/');
      const problems: string[] = [];
      for (const label of PAGES) {
        const entry = navigation(page).getByRole('button', { name: label, exact: true });
        await entry.scrollIntoViewIfNeeded();
        await expect(entry).toBeInViewport();
        await entry.click();
        await expect(page.locator('.topbar-title h1')).toHaveText(label);
        await page.waitForTimeout(300);
        for (const line of await layoutProblems(page)) problems.push(`${label}: ${line}`);
      }
      expect(problems).toEqual([]);
    });

    for (const width of [size.width, 1024]) {
      test(`the studio's Save and Properties stay on screen ${width} wide`, async ({ page }) => {
        await page.setViewportSize({ width, height: size.height });
        await openStudio(page);
        await expect(page.getByRole('button', { name: 'Save', exact: true })).toBeInViewport({ ratio: 1 });
        await expect(page.locator('.studio-properties')).toBeInViewport();
        const panel = await page.locator('.studio-properties').boundingBox();
        expect((panel?.x ?? 0) + (panel?.width ?? Infinity)).toBeLessThanOrEqual(width);
      });
    }

    test('the studio\'s Layers panel opens below the toolbar', async ({ page }) => {
      await openStudio(page);
      await page.getByRole('button', { name: 'Layers', exact: true }).click();
      const layers = await page.getByRole('complementary', { name: 'Layers' }).boundingBox();
      const toolbar = await page.locator('.studio-toolbar').boundingBox();
      expect(layers && toolbar && layers.y >= toolbar.y + toolbar.height).toBe(true);
      expect((layers?.x ?? -1) >= 0 && (layers?.x ?? 0) + (layers?.width ?? Infinity) <= (page.viewportSize()?.width ?? 0)).toBe(true);
    });
  });
}

const AT = '2025-06-01T00:00:00.000Z';

function contact(index: number) {
  return {
    id: `c${index}`, email: `person.with.a.long.address.${index}@example-company.com`, firstName: `Person${index}`, lastName: 'Longname-Doublebarrel',
    company: 'An Example Company With A Long Name', phone: '', jobTitle: '', country: '', city: '', tags: ['vip', 'warm'], listIds: ['list-leads'], status: 'active',
    source: 'manual', hasReplied: false, createdAt: AT, updatedAt: AT,
  };
}

for (const size of SIZES) {
  test.describe(`${size.width}×${size.height} with records`, () => {
    test.use({ viewport: size });

    test('the contacts table and a template card with a long subject keep their content in reach', async ({ page }) => {
      await installNativeStub(page);
      await page.addInitScript((seeds) => {
        if (window.sessionStorage.getItem('seeded') !== null) return;
        window.sessionStorage.setItem('seeded', '1');
        for (const [key, value] of Object.entries(seeds)) window.localStorage.setItem(key, JSON.stringify(value));
      }, {
        'velmora-contact-storage': {
          version: 2,
          state: { lists: [{ id: 'list-leads', name: 'Leads', description: '', color: '#3F6486', createdAt: AT, updatedAt: AT }], contacts: Array.from({ length: 60 }, (_, index) => contact(index)) },
        },
        'velmora-template-storage': {
          version: 3,
          state: {
            templates: [{
              id: 'template-long', name: 'Quarterly partner programme announcement', subject: 'An unusually long subject line that keeps going well past what fits on one line of a template card',
              plainTextContent: 'Hello', htmlContent: '', format: 'plain-text', status: 'ready', attachments: [], mergeTags: [], previewText: '', senderDisplayNames: [],
              appendSenderSignature: false, deliveryMode: 'email', pdfEmailMessage: '', pdfFileName: '', category: '', purpose: 'marketing', includeComplianceFooter: false,
              businessName: '', postalAddress: '', unsubscribeText: 'Unsubscribe', createdAt: AT, updatedAt: AT,
            }],
          },
        },
      });
      await page.goto('/');
      const problems: string[] = [];
      for (const label of ['Contacts', 'Templates']) {
        await navigation(page).getByRole('button', { name: label, exact: true }).click();
        await expect(page.locator('.topbar-title h1')).toHaveText(label);
        // Measured once the records are on screen, not while the page is still filling.
        if (label === 'Contacts') await expect(page.getByText(/^person\.with\.a\.long\.address\.\d+@example-company\.com$/).first()).toBeVisible();
        else await expect(page.locator('.template-card')).toHaveCount(1);
        await page.waitForTimeout(400);
        for (const line of await layoutProblems(page)) problems.push(`${label}: ${line}`);
      }
      // The card's buttons stay inside the card.
      const card = page.locator('.template-card').first();
      const cardBox = await card.boundingBox();
      for (const button of await card.getByRole('button').all()) {
        const box = await button.boundingBox();
        if (cardBox && box && box.x + box.width > cardBox.x + cardBox.width + 1) problems.push(`Templates: ${await button.textContent()} leaves its card`);
      }
      expect(problems).toEqual([]);
    });
  });
}
