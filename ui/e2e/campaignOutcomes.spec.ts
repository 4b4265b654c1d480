// One campaign's outcome, as every view of the application counts it: recipients the server
// accepted, recipients that failed, and recipients whose hand-over the server never confirmed
// (the message may have been delivered) are three figures, the same on each view.
import { expect, test, type Locator, type Page } from '@playwright/test';
import { installAccountsStub, sender } from './accountsStub';
import { layoutProblems } from './layoutChecks';
import { seedCampaignsAndReports } from './campaignSeed';

const DAY = 86_400_000;
const ago = (days: number) => new Date(Date.now() - days * DAY).toISOString();

const SENT = 5;
const FAILED = 2;
const IN_DOUBT = 3;

function campaign(id: string, name: string) {
  return {
    id, name, templateId: 'template-1', templateName: 'Welcome', subject: 'Hello', previewText: '', plainTextContent: 'Hi', htmlContent: '',
    templateFormat: 'plain-text', mergeTags: [], attachments: [], senderAccountId: 'account-1-aaaaaa', senderName: 'Sales',
    senderEmail: 'sales@example.com', sendingMode: 'single', senderPoolAccountIds: [], senderRotationStrategy: 'round-robin',
    senderFailoverEnabled: true, contactListId: 'list-1', contactList: 'Leads', recipientCount: SENT + FAILED + IN_DOUBT, recipientSnapshot: [],
    audienceSnapshotCreatedAt: null, scheduledAt: null, scheduledTimezone: 'UTC', status: 'completed', createdAt: ago(3), updatedAt: ago(1),
  };
}

let counter = 0;
function delivery(status: string, fields: Record<string, unknown> = {}) {
  counter += 1;
  return {
    id: `delivery-${counter}-aaaaaaaa`, campaignId: 'campaign-flaky', contactId: `contact-${counter}`, recipientEmail: `r${counter}@example.com`,
    recipientName: 'R', status, attempts: 1, maxAttempts: 3, queuedAt: ago(1), updatedAt: ago(1), providerId: 'smtp', providerLabel: 'Custom SMTP',
    senderAccountId: 'account-1-aaaaaa', senderName: 'Sales', senderEmail: 'sales@example.com', ...fields,
  };
}

const refused = { type: 'recipient', message: '550 5.1.1 User unknown', occurredAt: ago(1) };
const unconfirmed = {
  type: 'unconfirmed',
  message: 'The connection closed after the message was handed over, before the server answered. The message may have been delivered.',
  occurredAt: ago(1),
};

const records = [
  ...Array.from({ length: SENT }, () => delivery('sent', { sentAt: ago(1) })),
  ...Array.from({ length: FAILED }, () => delivery('failed', { failedAt: ago(1), lastError: refused })),
  ...Array.from({ length: IN_DOUBT }, () => delivery('failed', { failedAt: ago(1), lastError: unconfirmed })),
];

async function seedDatabase(page: Page): Promise<void> {
  const report = { campaignId: 'campaign-flaky', savedAt: ago(1), records };
  await seedCampaignsAndReports(page, [campaign('campaign-flaky', 'Flaky run')], { 'campaign-flaky': report });
}

async function openApplication(page: Page): Promise<void> {
  await installAccountsStub(page);
  await page.addInitScript((accounts) => {
    window.localStorage.setItem('velmora-sender-accounts', JSON.stringify({ version: 6, state: { accounts } }));
  }, [sender()]);
  await page.goto('/');
  await seedDatabase(page);
  await page.reload();
}

async function navigate(page: Page, name: string): Promise<void> {
  await page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name, exact: true }).click();
}

// "Sent 5", "Failed 2", … of a progress block, as label → number.
async function labelledCounts(figures: Locator): Promise<Record<string, number>> {
  const texts = await figures.allTextContents();
  return Object.fromEntries(
    texts.map((text) => {
      const match = /^(.*?)\s+([\d,]+)$/.exec(text.trim());
      return match ? [match[1], Number(match[2].replace(/,/g, ''))] : [text.trim(), NaN];
    }),
  );
}

// Tiles and figures: the label in the first element, the figure in <strong>, the note in <small>.
async function tiles(container: Locator, selector: string): Promise<Record<string, { value: string; note: string }>> {
  return container.locator(selector).evaluateAll((elements) =>
    Object.fromEntries(
      elements.map((element) => [
        element.querySelector('span')?.textContent?.trim() ?? '',
        { value: element.querySelector('strong')?.textContent?.trim() ?? '', note: element.querySelector('small')?.textContent?.trim() ?? '' },
      ]),
    ),
  );
}

test('a campaign with accepted, failed and in-doubt recipients shows three figures that agree on every view', async ({ page }) => {
  await openApplication(page);

  await navigate(page, 'Campaigns');
  const card = page.getByRole('article', { name: 'Flaky run' });
  await expect(card.locator('.campaign-runner-progress')).toContainText('10 of 10 processed');
  const onCard = await labelledCounts(card.locator('.campaign-runner-progress-figures span'));

  await page.getByRole('button', { name: 'Open actions for Flaky run' }).click();
  await page.getByRole('menu', { name: 'Actions for Flaky run' }).getByRole('menuitem', { name: 'View campaign details' }).click();
  const details = page.getByRole('dialog', { name: 'Campaign details for Flaky run' });
  const overview = details.locator('.campaign-detail-progress');
  await expect(overview).toBeVisible();
  const onOverview = await labelledCounts(overview.locator('.campaign-runner-progress-figures span'));
  const overviewTiles = await tiles(details, '.campaign-detail-tile');

  await details.getByRole('navigation', { name: 'Campaign detail sections' }).getByRole('button', { name: 'Recipients' }).click();
  await expect(details.locator('.campaign-recipients-tab')).toContainText('10 visible');
  const recipientTiles = await tiles(details, '.campaign-recipients-tab .campaign-detail-tile');

  await details.getByRole('navigation', { name: 'Campaign detail sections' }).getByRole('button', { name: 'Analytics' }).click();
  const panel = details.locator('.campaign-analytics-tab');
  await expect(panel).toContainText('Acceptance rate');
  const panelFigures = await tiles(panel, '.campaign-analytics-figure');

  // The report takes the place of the details.
  await details.getByRole('button', { name: 'Delivery report' }).click();
  const report = page.getByRole('dialog', { name: 'Flaky run' });
  await expect(report.locator('.delivery-report-summary')).toBeVisible();
  const reportTiles = await tiles(report, '.delivery-report-summary > div');
  await page.keyboard.press('Escape');
  await expect(report).toHaveCount(0);

  await navigate(page, 'Analytics');
  const dashboard = page.locator('.analytics-dashboard');
  await expect(dashboard.getByRole('heading', { name: 'Analytics Dashboard' })).toBeVisible();
  await expect(dashboard.locator('.analytics-metric').first()).toBeVisible();
  await expect(dashboard.locator('.analytics-table tbody tr')).toHaveCount(1);
  const metrics = await tiles(dashboard, '.analytics-metric');
  const campaignRow = await dashboard.locator('.analytics-table tbody tr').first().locator('td').allTextContents();

  expect({
    card: [onCard.Sent, onCard.Failed, onCard['May have been delivered']],
    overview: [onOverview.Sent, onOverview.Failed, onOverview['May have been delivered']],
    overviewAccepted: [overviewTiles.Accepted?.value, overviewTiles.Accepted?.note],
    recipients: [recipientTiles.Accepted?.value, recipientTiles.Failed?.value, recipientTiles['May have been delivered']?.value],
    panel: [panelFigures['Acceptance rate']?.note, panelFigures['Failure rate']?.note, panelFigures['May have been delivered']?.note],
    report: [reportTiles.Accepted?.value, reportTiles.Failed?.value, reportTiles['May have been delivered']?.value],
    analyticsPage: [metrics.Accepted?.value, metrics.Failures?.value, metrics['May have been delivered']?.value],
    // Campaign, status, sender, recipients, accepted, failed, …
    analyticsRow: campaignRow.slice(4, 6),
  }).toEqual({
    card: [SENT, FAILED, IN_DOUBT],
    overview: [SENT, FAILED, IN_DOUBT],
    overviewAccepted: ['5', '2 failed · 3 may have been delivered'],
    recipients: ['5', '2', '3'],
    panel: ['5 of 10 recipients', '2 failed', '3 handed over, never confirmed'],
    report: ['5', '2', '3'],
    analyticsPage: ['5', '2', '3'],
    analyticsRow: ['5', '2'],
  });
});

for (const size of [{ width: 1280, height: 800 }, { width: 1000, height: 680 }]) {
  test.describe(`at ${size.width}×${size.height}`, () => {
    test.use({ viewport: size });

    test('the figure of the recipients in doubt stays whole on the card, the analytics panel and the Analytics page', async ({ page }) => {
      await openApplication(page);
      await navigate(page, 'Campaigns');
      const card = page.getByRole('article', { name: 'Flaky run' });
      await expect(card).toContainText('May have been delivered 3');
      const clipped = (selector: string) =>
        page.locator(selector).evaluateAll((elements) =>
          elements
            .filter((element) => element.scrollWidth > element.clientWidth + 1 || element.getBoundingClientRect().right > document.documentElement.clientWidth + 1)
            .map((element) => element.textContent ?? ''),
        );
      const problems = [...(await layoutProblems(page)), ...(await clipped('.campaign-runner-progress-figures span'))];
      if (process.env.VELMORA_SHOTS) await page.screenshot({ path: `${process.env.VELMORA_SHOTS}/card-${size.width}.png` });

      await page.getByRole('button', { name: 'Open actions for Flaky run' }).click();
      await page.getByRole('menu', { name: 'Actions for Flaky run' }).getByRole('menuitem', { name: 'View campaign details' }).click();
      const details = page.getByRole('dialog', { name: 'Campaign details for Flaky run' });
      await details.getByRole('navigation', { name: 'Campaign detail sections' }).getByRole('button', { name: 'Analytics' }).click();
      await expect(details.locator('.campaign-analytics-figure')).toHaveCount(6);
      problems.push(...(await clipped('.campaign-analytics-figure, .campaign-analytics-figure > *')));
      if (process.env.VELMORA_SHOTS) await page.screenshot({ path: `${process.env.VELMORA_SHOTS}/panel-${size.width}.png` });
      await details.getByRole('button', { name: 'Close campaign details' }).click();

      await navigate(page, 'Analytics');
      const dashboard = page.locator('.analytics-dashboard');
      await expect(dashboard.locator('.analytics-metric')).toHaveCount(7);
      problems.push(...(await layoutProblems(page)), ...(await clipped('.analytics-metric, .analytics-metric > *')));
      if (process.env.VELMORA_SHOTS) await page.screenshot({ path: `${process.env.VELMORA_SHOTS}/analytics-${size.width}.png` });
      expect(problems).toEqual([]);
    });
  });
}
