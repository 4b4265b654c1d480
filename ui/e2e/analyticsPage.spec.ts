import { readFile } from 'node:fs/promises';
import { shellDownloadEnd } from './shellDownloads';
import { expect, test, type Locator, type Page } from '@playwright/test';
import { commandCalls, installAccountsStub, releaseHeld, sender, type StubScript } from './accountsStub';
import { layoutProblems } from './layoutChecks';
import { seedCampaignsAndReports } from './campaignSeed';

const DAY = 86_400_000;

function ago(days: number): string {
  return new Date(Date.now() - days * DAY).toISOString();
}

function campaign(id: string, name: string, fields: Record<string, unknown> = {}) {
  return {
    id, name, templateId: 'template-1', templateName: 'Welcome', subject: 'Hello', previewText: '', plainTextContent: 'Hi', htmlContent: '',
    templateFormat: 'plain-text', mergeTags: [], attachments: [], senderAccountId: 'account-1-aaaaaa', senderName: 'Sales',
    senderEmail: 'sales@example.com', sendingMode: 'single', senderPoolAccountIds: [], senderRotationStrategy: 'round-robin',
    senderFailoverEnabled: true, contactListId: 'list-1', contactList: 'Leads', recipientCount: 3, recipientSnapshot: [],
    audienceSnapshotCreatedAt: null, scheduledAt: null, scheduledTimezone: 'UTC', status: 'paused', createdAt: ago(60), updatedAt: ago(60),
    ...fields,
  };
}

let counter = 0;
function delivery(campaignId: string, status: string, days: number, fields: Record<string, unknown> = {}) {
  counter += 1;
  return {
    id: `delivery-${counter}-aaaaaaaa`, campaignId, contactId: `contact-${counter}`, recipientEmail: `r${counter}@example.com`, recipientName: 'R',
    status, attempts: 1, maxAttempts: 3, queuedAt: ago(days), updatedAt: ago(days), providerId: 'smtp', providerLabel: 'Custom SMTP',
    senderAccountId: 'account-1-aaaaaa', senderName: 'Sales', senderEmail: 'sales@example.com', ...fields,
  };
}

// Two campaigns with reports in the last days, one older record, and a campaign never run.
const reports = {
  'campaign-spring': {
    campaignId: 'campaign-spring',
    savedAt: ago(1),
    records: [delivery('campaign-spring', 'sent', 1), delivery('campaign-spring', 'replied', 2), delivery('campaign-spring', 'bounced', 2), delivery('campaign-spring', 'failed', 3)],
  },
  'campaign-=formula': {
    campaignId: 'campaign-=formula',
    savedAt: ago(2),
    records: [delivery('campaign-=formula', 'sent', 2, { providerId: 'gmail', providerLabel: 'Gmail' }), delivery('campaign-=formula', 'sent', 45)],
  },
};

async function seedDatabase(page: Page): Promise<void> {
  const campaigns = [
    campaign('campaign-spring', 'Spring "launch"'),
    campaign('campaign-=formula', '=HYPERLINK("x")', { status: 'completed' }),
    campaign('campaign-draft', 'Never run', { status: 'draft', recipientCount: 12 }),
  ];
  await seedCampaignsAndReports(page, campaigns, reports);
}

async function openAnalytics(page: Page, script: StubScript = {}): Promise<Locator> {
  await installAccountsStub(page, script);
  await page.addInitScript((accounts) => {
    window.localStorage.setItem('velmora-sender-accounts', JSON.stringify({ version: 6, state: { accounts } }));
  }, [sender(), sender({ id: 'account-2-bbbbbb', name: 'Idle', email: 'idle@example.com' })]);
  await page.goto('/');
  await seedDatabase(page);
  await page.reload();
  await page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name: 'Analytics', exact: true }).click();
  const dashboard = page.locator('.analytics-dashboard');
  await expect(dashboard.getByRole('heading', { name: 'Analytics Dashboard' })).toBeVisible();
  return dashboard;
}

function metric(dashboard: Locator, label: string): Locator {
  return dashboard.locator('.analytics-metric', { has: dashboard.page().locator('span', { hasText: new RegExp(`^${label}$`) }) });
}

function rowNames(dashboard: Locator): Promise<string[]> {
  return dashboard.locator('.analytics-table tbody tr td:first-child strong').allTextContents();
}

test.describe('analytics page', () => {
  test('shows the period figures, the comparison, the highlights and the tables', async ({ page }) => {
    const dashboard = await openAnalytics(page);

    await expect(metric(dashboard, 'Recipients').locator('strong')).toHaveText('5');
    await expect(metric(dashboard, 'Accepted')).toContainText('4');
    await expect(metric(dashboard, 'Accepted')).toContainText('80% acceptance rate');
    await expect(metric(dashboard, 'Bounces')).toContainText('25% bounce rate');
    await expect(metric(dashboard, 'Campaigns').locator('strong')).toHaveText('2');
    await expect(dashboard.getByText('Compared with the previous 30 days')).toBeVisible();
    await expect(dashboard.getByRole('group', { name: 'Recipients' })).toContainText('1 previously');
    await expect(dashboard.getByRole('group', { name: 'Bounces' }).locator('.analytics-comparison-direction')).toHaveClass(/is-down/);
    await expect(dashboard.getByRole('group', { name: 'Strongest campaign' })).toContainText('=HYPERLINK("x")');
    await expect(dashboard.getByRole('group', { name: 'Provider attention' })).toContainText('Custom SMTP');
    await expect(dashboard.getByRole('group', { name: 'Provider attention' })).toContainText('1 failure');
    await expect(dashboard.getByRole('img', { name: 'Daily delivery activity chart' }).locator('.analytics-chart-day')).toHaveCount(30);

    // Starting order: newest report first.
    expect(await rowNames(dashboard)).toEqual(['Spring "launch"', '=HYPERLINK("x")']);
    await dashboard.getByLabel('Sort by').selectOption('acceptance');
    expect(await rowNames(dashboard)).toEqual(['=HYPERLINK("x")', 'Spring "launch"']);
    await dashboard.getByLabel('Search analytics').fill('spring');
    expect(await rowNames(dashboard)).toEqual(['Spring "launch"']);
    await expect(dashboard.getByRole('group', { name: 'Strongest campaign' })).toContainText('=HYPERLINK("x")');

    await dashboard.getByRole('tab', { name: 'Senders' }).click();
    await expect(dashboard.getByText('No analytics records found')).toBeVisible();
    await expect(dashboard.getByRole('button', { name: 'Export Senders' })).toBeDisabled();
    await dashboard.getByLabel('Search analytics').fill('');
    expect(await rowNames(dashboard)).toEqual(['Sales', 'Idle']);

    await dashboard.getByLabel('Analytics period').selectOption('all');
    await expect(dashboard.getByText('Comparison unavailable')).toBeVisible();
    await expect(dashboard.getByText('Choose 7, 30, or 90 days')).toHaveCount(4);
    await dashboard.getByRole('tab', { name: 'Campaigns' }).click();
    await expect(dashboard.locator('.analytics-table tbody tr')).toHaveCount(3);
    await expect(dashboard.locator('.analytics-table tbody tr').last()).toContainText('No report');
    await expect(dashboard.locator('.analytics-table tbody tr').last()).toContainText('12');

    await dashboard.getByLabel('Analytics period').selectOption('7d');
    await expect(metric(dashboard, 'Recipients').locator('strong')).toHaveText('5');
  });

  test('saves the table in view as CSV through the core, and reports each outcome', async ({ page }) => {
    const dashboard = await openAnalytics(page, {
      save_analytics_csv: [{ hold: true }, { value: null }, { error: 'Could not save the analytics report: Permission denied' }],
    });
    const exportButton = dashboard.getByRole('button', { name: 'Export Campaigns' });
    await exportButton.click();
    await expect(dashboard.getByRole('button', { name: 'Saving…' })).toBeDisabled();
    await releaseHeld(page, 'save_analytics_csv', { value: '/home/user/analytics.csv' });
    const saved = dashboard.locator('.analytics-export-toast');
    await expect(saved).toHaveClass(/is-success/);
    await expect(saved).toContainText('Analytics exported');
    await expect(saved).toContainText('2 campaigns rows exported successfully to /home/user/analytics.csv.');

    const [call] = await commandCalls(page, 'save_analytics_csv');
    const content = String(call.args.content);
    expect(String(call.args.suggestedFileName)).toMatch(/^velmora-analytics-campaigns-\d{4}-\d{2}-\d{2}-\d{2}-\d{2}-\d{2}\.csv$/);
    const lines = content.split('\r\n');
    expect(lines[0]).toBe('\uFEFF"Velmora Analytics Export"');
    expect(lines.slice(1, 3)).toEqual(['"Report","campaigns"', '"Period","Last 30 days"']);
    expect(lines[6]).toMatch(/^"Spring ""launch""","paused","Sales","sales@example.com","4","4","3","1","1","1","75%","/);
    // A name a spreadsheet would run as a formula is written as text.
    expect(lines[7]).toMatch(/^"'=HYPERLINK\(""x""\)","completed",/);

    await exportButton.click();
    await expect(saved).toContainText('Export cancelled.');
    await expect(saved).toContainText('Export cancelled');
    await exportButton.click();
    const failed = dashboard.getByRole('alert');
    await expect(failed).toContainText('Analytics export failed');
    await expect(failed).toContainText('Export failed: Could not save the analytics report: Permission denied');
    await dashboard.getByRole('button', { name: 'Dismiss export message' }).click();
    await expect(dashboard.locator('.analytics-export-toast')).toHaveCount(0);
  });

  test('downloads the text and JSON reports through the web view', async ({ page }) => {
    const dashboard = await openAnalytics(page);
    await dashboard.getByRole('button', { name: 'Full report' }).click();
    const [text] = await Promise.all([page.waitForEvent('download'), dashboard.getByRole('menuitem', { name: /Download TXT/ }).click()]);
    expect(text.suggestedFilename()).toMatch(/^velmora-last-30-days-\d{4}-\d{2}-\d{2}T\d{2}-\d{2}-\d{2}\.txt$/);
    const report = await readFile(await text.path(), 'utf8');
    expect(report.split('\n').slice(0, 3)).toEqual(['Velmora Analytics Report', '========================', '']);
    expect(report).toContain('Provider requiring attention: Custom SMTP (1 failure)');
    await expect(dashboard.getByRole('menu')).toHaveCount(0);
    // Said when the shell reports the file saved, not at the click.
    await expect(dashboard.locator('.analytics-export-toast')).toHaveCount(0);
    await shellDownloadEnd(page, { type: 'finished', fileName: text.suggestedFilename() });
    await expect(dashboard.locator('.analytics-export-toast')).toContainText('TXT analytics report downloaded to your Downloads folder.');

    await dashboard.getByRole('button', { name: 'Full report' }).click();
    const [json] = await Promise.all([page.waitForEvent('download'), dashboard.getByRole('menuitem', { name: /Download JSON/ }).click()]);
    expect(json.suggestedFilename()).toMatch(/^velmora-last-30-days-.*\.json$/);
    const parsed = JSON.parse(await readFile(await json.path(), 'utf8'));
    expect(parsed).toMatchObject({ reportType: 'velmora-analytics-report', schemaVersion: 1, periodLabel: 'Last 30 days' });
    expect(parsed.summary).toMatchObject({ recipients: 5, accepted: 4, failed: 1, bounced: 1, replied: 1 });
    expect(parsed.campaigns).toHaveLength(2);
    await shellDownloadEnd(page, { type: 'failed', fileName: json.suggestedFilename(), message: 'Permission denied' });
    const failed = dashboard.locator('.analytics-export-toast.is-error');
    await expect(failed).toContainText('Analytics export failed');
    await expect(failed).toContainText(`Export failed: Could not save ${json.suggestedFilename()} to /home/ann/Downloads: Permission denied`);
  });
});

for (const size of [{ width: 1280, height: 800 }, { width: 1000, height: 680 }]) {
  test.describe(`analytics page at ${size.width}×${size.height}`, () => {
    test.use({ viewport: size });

    test('the chart\'s date labels and the tables stay whole and in reach', async ({ page }) => {
      const dashboard = await openAnalytics(page);
      await dashboard.getByLabel('Analytics period').selectOption('30d');
      const problems = await layoutProblems(page);
      // A date label is not clipped by its day column.
      const clipped = await dashboard.locator('.analytics-chart-day small').evaluateAll((labels) =>
        labels.filter((label) => label.scrollWidth > label.clientWidth + 1 || label.scrollHeight > label.clientHeight + 1 || label.getBoundingClientRect().width > (label.parentElement?.getBoundingClientRect().width ?? 0) + 1).map((label) => label.textContent ?? ''),
      );
      expect([...problems, ...clipped.map((text) => `clipped label ${text}`)]).toEqual([]);
    });
  });
}
