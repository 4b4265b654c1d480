import { expect, test, type Page } from '@playwright/test';
import { installAccountsStub, seedSenders, sender } from './accountsStub';

async function openWarmup(page: Page) {
  await installAccountsStub(page);
  await page.goto('/');
  await page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name: 'Warm-up', exact: true }).click();
  await expect(page.getByRole('heading', { level: 2, name: 'Warm-up Engine' })).toBeVisible();
}

const card = (page: Page, email: string) => page.getByRole('article', { name: `Warm-up of ${email}` });
const summary = (page: Page) => page.getByRole('region', { name: 'Warm-up summary' });

test.describe('Warm-up page', () => {
  test('without senders it says how profiles come about', async ({ page }) => {
    await openWarmup(page);
    await expect(page.getByText('Add a sender account to create its warm-up profile automatically.')).toBeVisible();
    await expect(summary(page)).toContainText('Average reputation0/100');
  });

  test('plans each sender, switches warm-up, edits a profile and keeps it across a restart', async ({ page }) => {
    // Created "in the future" as far as the plan is concerned: account age 0, warm-up day 1.
    await seedSenders(page, [
      sender({ id: 'account-1-ann', name: 'Ann', email: 'ann@example.com', warmupEnabled: true, dailyLimit: 50 }),
      sender({ id: 'account-2-ben', name: 'Ben', email: 'ben@example.com', status: 'disconnected', smtpVerified: false }),
    ]);
    await openWarmup(page);

    const ann = card(page, 'ann@example.com');
    const ben = card(page, 'ben@example.com');
    await expect(ann).toHaveClass(/warmup-risk-low/);
    await expect(ann.locator('.warmup-figures')).toContainText('StageColdReputation50/100Health72/100Today0/4');
    await expect(ann).toContainText('Keep volume low, consistent and spread through the day.');
    await expect(ann).toContainText('Low risk');
    await expect(ben.locator('.warmup-figures')).toContainText('StagePaused');
    await expect(ben).toContainText('Critical risk');
    await expect(summary(page)).toContainText('Active profiles1Planned today4Completed today0Average reputation31/100High-risk senders1');
    await expect(page.getByRole('region', { name: 'Latest warm-up activity' })).toContainText(/Warm-up profile created for (ann|ben)@example\.com\./);

    await ben.getByRole('button', { name: 'Enable warm-up' }).click();
    await expect(ben.locator('.warmup-figures')).toContainText('StageAt RiskReputation11/100Health20/100Today0/1');
    await expect(ben).toContainText('Reconnect this sender before continuing warm-up.');
    await expect(page.getByRole('region', { name: 'Latest warm-up activity' })).toContainText('Warm-up enabled.');
    await expect(summary(page)).toContainText('Active profiles2Planned today5');

    await ann.getByRole('button', { name: 'Warm-up details' }).click();
    await expect(ann.getByText('No material risks detected.')).toBeVisible();
    await expect(ann).toContainText('Next milestone: Complete day 2 without failures');
    await expect(ann).toContainText('Account age: 0 days · Warm-up day 1');
    await expect(ann.locator('.warmup-schedule-cell strong')).toHaveText(['4', '6', '8', '11', '13', '15', '17']);
    await ann.getByLabel('Starting volume').fill('12');
    await ann.getByLabel('Completed today').fill('3');
    await expect(ann.locator('.warmup-figures')).toContainText('Today3/9');
    await expect(ann.getByRole('progressbar')).toHaveAttribute('aria-valuenow', '33');
    await expect(ann.locator('.warmup-schedule-cell').first().locator('span')).toHaveText('Day 1');
    await expect(ann.locator('.warmup-schedule-cell strong')).toHaveText(['9', '11', '14', '16', '18', '20', '23']);
    await ann.getByLabel('Daily increase').fill('');
    await expect(ann.getByLabel('Daily increase')).toHaveValue('1');

    // One card's details at a time.
    await ben.getByRole('button', { name: 'Warm-up details' }).click();
    await expect(ann.getByLabel('Starting volume')).toHaveCount(0);
    await expect(ben.getByText('Sender disconnected:')).toBeVisible();

    await page.reload();
    await page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name: 'Warm-up', exact: true }).click();
    await expect(card(page, 'ann@example.com').locator('.warmup-figures')).toContainText('Today3/9');
    await expect(card(page, 'ben@example.com').locator('.warmup-figures')).toContainText('StageAt Risk');
  });
});
