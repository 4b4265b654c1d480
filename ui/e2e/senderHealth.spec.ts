import { expect, test, type Page } from '@playwright/test';
import { installAccountsStub, seedSenders, sender } from './accountsStub';

async function openHealth(page: Page) {
  await installAccountsStub(page);
  await page.goto('/');
  await page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name: 'Sender Health', exact: true }).click();
  await expect(page.getByRole('heading', { level: 2, name: 'Sender Health Center' })).toBeVisible();
}

const card = (page: Page, email: string) => page.getByRole('article', { name: `Health of ${email}` });

test.describe('Sender Health page', () => {
  test('without senders it shows the empty state', async ({ page }) => {
    await openHealth(page);
    await expect(page.getByRole('heading', { name: 'No sender diagnostics to show' })).toBeVisible();
    await expect(page.getByRole('region', { name: 'Sender health summary' })).toContainText('Average health0/100');
  });

  test('scores every sender, filters by level, searches and explains a score', async ({ page }) => {
    await seedSenders(page, [
      sender({ id: 'account-1-ann', name: 'Ann', email: 'ann@example.com', dailyLimit: 50 }),
      sender({ id: 'account-2-ben', name: 'Ben', email: 'ben@example.com', status: 'disconnected', smtpVerified: false }),
      sender({
        id: 'account-3-cy', name: 'Cy', email: 'cy@example.com', dailyLimit: 50,
        totalDeliveryAttempts: 100, acceptedDeliveries: 80, failedDeliveryAttempts: 20, consecutiveFailures: 2, lastFailureReason: '451 try again later',
      }),
    ]);
    await openHealth(page);

    await expect(page.getByRole('region', { name: 'Sender health summary' })).toContainText(
      'Healthy senders1Ready for normal useWarnings1Review before scalingNeeds attention1Connection or reliability issueAverage health62/100',
    );
    const ann = card(page, 'ann@example.com');
    await expect(ann.getByRole('img', { name: 'Health score 78 of 100' })).toHaveText('78/100');
    await expect(ann.locator('.sender-health-level')).toHaveText('Healthy');
    await expect(ann).toContainText('Sender is ready for normal campaign use.');
    await expect(ann.locator('.sender-health-figures')).toContainText('Provider acceptance100%Daily quota0/50Warm-uppausedCampaigns0');
    await expect(ann.locator('.sender-health-recommendation')).toContainText('Warm-up is paused. Enable it when this sender is ready.');
    await expect(card(page, 'ben@example.com').getByRole('img', { name: 'Health score 45 of 100' })).toBeVisible();
    await expect(card(page, 'ben@example.com').locator('.sender-health-level')).toHaveText('Disconnected');
    await expect(card(page, 'cy@example.com').locator('.sender-health-level')).toHaveText('Warning');
    await expect(card(page, 'cy@example.com').getByRole('img', { name: 'Health score 62 of 100' })).toBeVisible();

    await page.getByRole('button', { name: 'Warnings', exact: true }).click();
    await expect(page.getByRole('button', { name: 'Warnings', exact: true })).toHaveClass(/active/);
    await expect(page.locator('.sender-health-card')).toHaveCount(1);
    await expect(card(page, 'cy@example.com')).toBeVisible();
    await page.getByRole('button', { name: 'Healthy', exact: true }).click();
    await page.getByRole('searchbox', { name: 'Search sender accounts' }).fill('nobody');
    await expect(page.getByRole('heading', { name: 'No sender diagnostics to show' })).toBeVisible();
    await page.getByRole('button', { name: 'All senders', exact: true }).click();
    await page.getByRole('searchbox', { name: 'Search sender accounts' }).fill(' DISCONNECTED ');
    await expect(page.locator('.sender-health-card')).toHaveCount(1);
    await expect(card(page, 'ben@example.com')).toBeVisible();
    await page.getByRole('searchbox', { name: 'Search sender accounts' }).fill('');

    const cy = card(page, 'cy@example.com');
    await cy.getByRole('button', { name: 'Expand diagnostics' }).click();
    await expect(cy.getByRole('button', { name: 'Collapse diagnostics' })).toBeVisible();
    await expect(cy.locator('.sender-health-figures-six')).toContainText('Attempts100Accepted80Failed20Bounced0Replied0Warm-up reputation');
    const diagnostics = cy.getByRole('list', { name: 'Diagnostics' }).getByRole('listitem');
    await expect(diagnostics).toHaveCount(8);
    await expect(diagnostics.nth(3)).toHaveClass(/sender-diagnostic-fail/);
    await expect(diagnostics.nth(3)).toContainText('Provider acceptance80%80 of 100 attempts were accepted.');
    await expect(diagnostics.nth(4)).toHaveClass(/sender-diagnostic-warning/);
    await expect(diagnostics.nth(4)).toContainText('Failure streak2451 try again later');
    await expect(diagnostics.nth(6)).toContainText('Mailbox syncNot enabledThis sender does not currently use IMAP mailbox monitoring.');

    // One card open at a time; refreshing keeps the page as it is.
    await ann.getByRole('button', { name: 'Expand diagnostics' }).click();
    await expect(cy.getByRole('list', { name: 'Diagnostics' })).toHaveCount(0);
    await page.getByRole('button', { name: 'Refresh diagnostics' }).click();
    await expect(ann.getByRole('list', { name: 'Diagnostics' }).getByRole('listitem')).toHaveCount(8);
  });
});
