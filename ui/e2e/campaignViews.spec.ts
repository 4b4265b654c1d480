import { readFile } from 'node:fs/promises';
import { shellDownloadEnd } from './shellDownloads';
import { expect, test, type Page } from '@playwright/test';

const harness = '/e2e/harness/campaignViews.html';

interface RecordedViewCall {
  name: string;
  args: unknown[];
}

async function calls(page: Page): Promise<RecordedViewCall[]> {
  return page.evaluate(() => window.__campaignViewCalls ?? []);
}

function card(page: Page, name: string) {
  return page.locator('article.campaign-card', { has: page.getByRole('heading', { name, exact: true }) });
}

async function chooseAction(page: Page, name: string, entry: string) {
  await page.getByRole('button', { name: `Open actions for ${name}` }).click();
  await page.getByRole('menu', { name: `Actions for ${name}` }).getByRole('menuitem', { name: entry, exact: true }).click();
}

test.describe('campaign card', () => {
  test('menu entries fire the page callbacks with the new status, and the menu closes after each choice', async ({ page }) => {
    await page.goto(harness);
    await chooseAction(page, 'Draft Outreach', 'Send now');
    await expect(page.getByRole('menu')).toHaveCount(0);
    await chooseAction(page, 'Spring Sale', 'Pause');
    await chooseAction(page, 'Paused Promo', 'Resume');
    await chooseAction(page, 'Future Launch', 'Mark completed');
    await chooseAction(page, 'Draft Outreach', 'Duplicate');
    await chooseAction(page, 'Draft Outreach', 'Edit campaign');
    await chooseAction(page, 'Draft Outreach', 'Delete');
    await card(page, 'Spring Sale').getByRole('button', { name: 'Edit', exact: true }).click();
    await card(page, 'Draft Outreach').getByRole('checkbox', { name: 'Select Draft Outreach' }).check();
    await expect(card(page, 'Draft Outreach')).toHaveClass(/campaign-card-selected/);
    expect(await calls(page)).toEqual([
      { name: 'onStatusChange', args: ['c-draft', 'active'] },
      { name: 'onStatusChange', args: ['c-active', 'paused'] },
      { name: 'onStatusChange', args: ['c-paused', 'active'] },
      { name: 'onStatusChange', args: ['c-sched', 'completed'] },
      { name: 'onDuplicate', args: ['c-draft'] },
      { name: 'onEdit', args: ['c-draft'] },
      { name: 'onDelete', args: ['c-draft'] },
      { name: 'onEdit', args: ['c-active'] },
      { name: 'onSelectionChange', args: ['c-draft'] },
    ]);
  });

  test('a press outside the menu closes it; a completed card offers neither Send now nor Mark completed', async ({ page }) => {
    await page.goto(harness);
    await page.getByRole('button', { name: 'Open actions for Finished Newsletter' }).click();
    const menu = page.getByRole('menu', { name: 'Actions for Finished Newsletter' });
    await expect(menu.getByRole('menuitem')).toHaveText(['View campaign details', 'Edit campaign', 'Duplicate', 'Delete']);
    await page.mouse.click(5, 5);
    await expect(menu).toHaveCount(0);
  });

  test('shows issues, the schedule state and live progress', async ({ page }) => {
    await page.goto(harness);
    await expect(card(page, 'Paused Promo')).toHaveClass(/campaign-card-has-issue/);
    await expect(card(page, 'Paused Promo')).toContainText('Configuration issue');
    await expect(card(page, 'Future Launch')).toContainText('Automatic delivery scheduled');
    await expect(card(page, 'Due Launch')).toContainText('Scheduled time reached');
    const progress = card(page, 'Spring Sale').locator('.campaign-runner-progress');
    await expect(progress).toContainText('Sending campaign');
    await expect(progress).toContainText('4 of 5 processed');
    await expect(progress).toContainText('80%');
    await expect(progress).toContainText('Remaining 1');
    await expect(progress).toContainText('ETA Less than a minute');
    await expect(card(page, 'Spring Sale')).toContainText('2 accounts');
    await expect(card(page, 'Spring Sale')).toContainText('Primary: sales@velmora.test');
    await expect(card(page, 'Paused Promo').locator('.campaign-runner-progress')).toContainText('Campaign paused after processing');
  });
});

test.describe('campaign details', () => {
  test('tabs, recipient filters, the timeline drawer and the way back', async ({ page }) => {
    await page.goto(harness);
    await chooseAction(page, 'Spring Sale', 'View campaign details');
    const details = page.getByRole('dialog', { name: 'Campaign details for Spring Sale' });
    await expect(details).toBeVisible();
    await expect(details.getByRole('button', { name: 'Overview' })).toHaveClass(/is-active/);
    await expect(details).toContainText('Live delivery progress');

    await details.getByRole('navigation', { name: 'Campaign detail sections' }).getByRole('button', { name: 'Recipients' }).click();
    await expect(details.locator('.campaign-recipients-tab')).toContainText('5 visible');
    await details.getByRole('combobox', { name: 'Recipient status' }).selectOption('failed');
    await expect(details.locator('.campaign-recipients-tab')).toContainText('2 visible');
    await details.getByRole('searchbox', { name: 'Search recipient, sender or subject' }).fill('nobody-here');
    await expect(details.getByText('No recipients found')).toBeVisible();
    await details.getByRole('button', { name: 'Clear filters' }).click();
    await expect(details.locator('.campaign-recipients-tab')).toContainText('5 visible');

    await details.getByText('di@example.com').first().click();
    const drawer = page.getByRole('dialog', { name: 'Timeline for di@example.com' });
    await expect(drawer).toContainText('Human reply');
    await expect(drawer).toContainText('Re: Pricing question');
    await expect(drawer.locator('.recipient-timeline-step.is-complete')).toHaveCount(4);
    await page.keyboard.press('Escape');
    await expect(drawer).toHaveCount(0);
    await expect(details).toBeVisible();

    await details.getByRole('button', { name: 'Sender pool' }).click();
    await expect(details.locator('.campaign-sender-group')).toHaveCount(2);
    await details.getByRole('button', { name: 'Activity' }).click();
    await details.getByRole('button', { name: 'Recipients', exact: true }).last().click();
    await expect(details.locator('.campaign-activity-event').first()).toBeVisible();
    await expect(details.locator('.campaign-activity-event', { hasText: 'Campaign created' })).toHaveCount(0);

    await details.getByRole('button', { name: 'Analytics' }).click();
    await expect(details.locator('.campaign-analytics-tab')).toContainText('Acceptance rate');
    await expect(details.locator('.campaign-analytics-tab')).toContainText('40%');
    const download = page.waitForEvent('download');
    await details.locator('.campaign-analytics-tab').getByRole('button', { name: 'CSV' }).click();
    expect((await download).suggestedFilename()).toBe('spring-sale-analytics.csv');
    // Said when the shell reports the file saved, not at the click.
    await expect(page.locator('.campaign-analytics-toast')).toHaveCount(0);
    await shellDownloadEnd(page, { type: 'finished', fileName: 'spring-sale-analytics (1).csv' });
    await expect(page.locator('.campaign-analytics-toast')).toHaveText('Analytics CSV downloaded.');
    await details.locator('.campaign-analytics-tab').getByRole('button', { name: 'JSON' }).click();
    await shellDownloadEnd(page, { type: 'failed', fileName: 'spring-sale-analytics.json', message: 'Permission denied' });
    await expect(page.locator('.campaign-analytics-toast')).toHaveText('Could not save spring-sale-analytics.json to /home/ann/Downloads: Permission denied');

    await details.getByRole('button', { name: 'Delivery report' }).click();
    await expect(page.getByRole('dialog', { name: 'Spring Sale' })).toBeVisible();
    expect((await calls(page)).map((call) => call.name)).toEqual(['onViewDetails', 'details.onViewReport']);
  });
});

test.describe('delivery report dialog', () => {
  async function openReport(page: Page) {
    await page.goto(harness);
    await card(page, 'Spring Sale').getByRole('button', { name: 'Report', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Spring Sale' });
    await expect(dialog).toBeVisible();
    return dialog;
  }

  test('summary, diagnostics, filter and search', async ({ page }) => {
    const dialog = await openReport(page);
    await expect(dialog).toContainText('Gmail SMTP acceptance records for Leads.');
    await expect(dialog.locator('.delivery-report-summary')).toContainText('Total5');
    await expect(dialog.locator('.delivery-pool-summary')).toContainText('2 senders used');
    await expect(dialog.locator('.delivery-failure-diagnostics')).toContainText('Network');
    const rows = dialog.locator('.delivery-report-table > tbody > tr');
    await expect(rows).toHaveCount(5);
    await dialog.getByRole('combobox', { name: 'Delivery status' }).selectOption('sent');
    await expect(rows).toHaveCount(1);
    await expect(rows.first()).toContainText('Accepted by Gmail SMTP');
    await dialog.getByRole('combobox', { name: 'Delivery status' }).selectOption('all');
    await dialog.getByRole('searchbox', { name: 'Search recipient or error' }).fill('TIMED OUT');
    await expect(rows).toHaveCount(1);
    await expect(rows.first()).toContainText('bob@example.com');
    await expect(dialog).toContainText('1 visible');

    await rows.first().getByRole('button', { name: 'Timeline' }).click();
    const timeline = dialog.locator('.delivery-timeline-row');
    await expect(timeline).toContainText('1 attempt');
    await expect(timeline).toContainText('1.2 sec');
    await expect(timeline).toContainText('network: Connection timed out');
  });

  test('retry buttons call back, show progress and the page message', async ({ page }) => {
    const dialog = await openReport(page);
    const authRow = dialog.locator('tr', { hasText: 'cy@example.com' });
    await expect(authRow).toContainText('Reverify sender');
    await expect(authRow.getByRole('button', { name: 'Retry' })).toHaveCount(0);

    const retryAll = dialog.getByRole('button', { name: 'Retry failed (1)' });
    const bobRow = dialog.locator('tr', { hasText: 'bob@example.com' });
    const bobRetry = bobRow.getByRole('button', { name: 'Retry' });

    await retryAll.click();
    await expect(retryAll).toHaveAttribute('aria-busy', 'true');
    await expect(bobRetry).toBeDisabled();
    await page.getByRole('button', { name: 'Finish retries' }).click();
    await expect(dialog.getByText('Retry processing finished. Accepted: 0. Failed: 1.')).toBeVisible();
    await expect(retryAll).toBeEnabled();

    await bobRetry.click();
    await expect(bobRetry).toHaveAttribute('aria-busy', 'true');
    await expect(bobRetry).toBeDisabled();
    await expect(retryAll).toBeDisabled();
    await page.getByRole('button', { name: 'Finish retries' }).click();
    await expect(dialog.getByText('Retry accepted by the sender provider for bob@example.com.')).toBeVisible();
    await expect(dialog.getByRole('button', { name: /Retry failed/ })).toHaveCount(0);
    await expect(bobRow).toContainText('Accepted by Gmail SMTP');
    expect((await calls(page)).map((call) => call.name)).toEqual(['onViewReport', 'onRetryAllFailed', 'onRetryRecord']);
  });

  test('downloads a CSV and a JSON report with notices, and closes on Escape', async ({ page }, testInfo) => {
    const dialog = await openReport(page);
    const csvDownload = page.waitForEvent('download');
    await dialog.getByRole('button', { name: 'CSV' }).click();
    const csv = await csvDownload;
    expect(csv.suggestedFilename()).toMatch(/^spring-sale-delivery-\d{4}-\d{2}-\d{2}T\d{2}-\d{2}-\d{2}\.csv$/);
    const csvPath = testInfo.outputPath('report.csv');
    await csv.saveAs(csvPath);
    const csvText = await readFile(csvPath, 'utf8');
    expect(csvText.split('\n')).toHaveLength(6);
    expect(csvText.split('\n')[2]).toContain('bob@example.com,Bob Tester,failed');
    const notice = page.locator('.delivery-export-toast.is-success');
    // Said when the shell reports the file saved, not at the click.
    await expect(page.locator('.delivery-export-toast')).toHaveCount(0);
    await shellDownloadEnd(page, { type: 'finished', fileName: csv.suggestedFilename() });
    await expect(notice).toContainText('CSV downloaded');

    const jsonDownload = page.waitForEvent('download');
    await dialog.getByRole('button', { name: 'JSON' }).click();
    const json = await jsonDownload;
    const jsonPath = testInfo.outputPath('report.json');
    await json.saveAs(jsonPath);
    const parsed = JSON.parse(await readFile(jsonPath, 'utf8'));
    expect(parsed.reportType).toBe('velmora-delivery-report');
    expect(parsed.records).toHaveLength(5);
    await shellDownloadEnd(page, { type: 'finished', fileName: json.suggestedFilename().replace(/\.json$/, ' (1).json') });
    await expect(notice).toContainText('JSON downloaded');
    await page.getByRole('button', { name: 'Dismiss download message' }).click();
    await expect(notice).toHaveCount(0);

    // A file the shell could not save is reported as not saved.
    const again = page.waitForEvent('download');
    await dialog.getByRole('button', { name: 'CSV' }).click();
    const failedName = (await again).suggestedFilename();
    await shellDownloadEnd(page, { type: 'failed', fileName: failedName, message: 'Permission denied' });
    const failed = page.locator('.delivery-export-toast.is-error');
    await expect(failed).toContainText('CSV export failed');
    await expect(failed).toContainText(`Could not save ${failedName} to /home/ann/Downloads: Permission denied`);
    await expect(page.locator('.delivery-export-toast.is-success')).toHaveCount(0);

    await page.keyboard.press('Escape');
    await expect(dialog).toHaveCount(0);
  });

  test('a 5,000-record report puts only the rows in view into the page; search and scrolling reach a record far down', async ({ page }) => {
    await page.goto(`${harness}?large=5000`);
    await card(page, 'Finished Newsletter').getByRole('button', { name: 'Report', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Finished Newsletter' });
    await expect(dialog).toContainText('5,000 visible');
    const rows = dialog.locator('.delivery-report-table tbody tr[aria-rowindex]');
    expect(await rows.count()).toBeGreaterThan(3);
    expect(await rows.count()).toBeLessThan(60);
    await expect(dialog.getByRole('table')).toHaveAttribute('aria-rowcount', '5001');

    const search = dialog.getByRole('searchbox', { name: 'Search recipient or error' });
    await search.fill('person-4987@');
    await expect(dialog).toContainText('1 visible');
    await expect(rows).toHaveCount(1);
    await expect(rows.first()).toContainText('person-4987@example.com');
    await search.fill('');
    await expect(dialog).toContainText('5,000 visible');
    expect(await rows.count()).toBeLessThan(60);

    // Scrolling the table brings the far record into the page; the keyboard reaches the table.
    const box = dialog.locator('.delivery-report-table-wrap');
    await box.focus();
    await box.evaluate((element) => (element.scrollTop = element.scrollHeight * (4987 / 5000)));
    await expect(dialog.getByText('person-4987@example.com')).toBeVisible();
    expect(await rows.count()).toBeLessThan(60);
    await box.press('End');
    await expect(dialog.getByText('person-4999@example.com')).toBeVisible();
  });

  test('a long sender name stays on one line inside its cell, cut at the edge with its full text on hover', async ({ page }) => {
    await page.goto(`${harness}?large=3`);
    await card(page, 'Finished Newsletter').getByRole('button', { name: 'Report', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Finished Newsletter' });
    const long = 'Alexandria Montgomery-Worthington of the Northern Regional Partnerships Office';
    const line = dialog.getByTitle(long);
    await expect(line).toHaveText(long);
    const fit = await line.evaluate((element) => {
      const cell = element.closest('td') as HTMLElement;
      const box = element.getBoundingClientRect();
      const cellBox = cell.getBoundingClientRect();
      const lineHeight = Number.parseFloat(getComputedStyle(element).lineHeight) || Number.parseFloat(getComputedStyle(element).fontSize) * 1.5;
      return {
        oneLine: box.height <= lineHeight * 1.2,
        insideCell: box.right <= cellBox.right + 0.5 && box.left >= cellBox.left - 0.5,
        cut: element.scrollWidth > element.clientWidth,
        rowsAlike: [...document.querySelectorAll<HTMLElement>('.delivery-report-table tbody tr[aria-rowindex]')].map((row) => Math.round(row.getBoundingClientRect().height)),
      };
    });
    expect(fit.oneLine).toBe(true);
    expect(fit.insideCell).toBe(true);
    expect(fit.cut).toBe(true);
    expect(new Set(fit.rowsAlike).size).toBe(1);
  });

  test('a campaign without a report shows only the header and the empty text', async ({ page }) => {
    await page.goto(harness);
    await page.getByRole('button', { name: 'Open empty report' }).click();
    const dialog = page.getByRole('dialog', { name: 'Draft Outreach' });
    await expect(dialog).toContainText('No delivery report is stored');
    await expect(dialog.getByRole('button', { name: 'CSV' })).toHaveCount(0);
    await expect(dialog.locator('.delivery-report-table')).toHaveCount(0);
    await expect(dialog.getByRole('button', { name: 'Close report' })).toHaveCount(0);
  });
});

test.describe('runner dialogs', () => {
  test('the monitor shows jobs, the feed and calls back from its buttons', async ({ page }) => {
    await page.goto(harness);
    await page.getByRole('button', { name: 'Open runner monitor' }).click();
    const monitor = page.getByRole('dialog', { name: 'Campaign runner control center' });
    await expect(monitor.getByRole('tab', { name: /Live queue/ })).toHaveClass(/is-active/);
    await expect(monitor.locator('.runner-job-card')).toHaveCount(3);
    await expect(monitor.locator('.runner-job-card').first()).toContainText('Spring Sale');
    const stored = monitor.locator('.runner-job-card', { hasText: 'Stored campaign job' });
    await expect(stored.getByRole('button')).toHaveCount(0);
    await expect(monitor).toContainText('2 failed recipient records exist across live jobs.');
    await expect(monitor.locator('.runner-control-feed li')).toHaveCount(7);

    await monitor.locator('.runner-job-card', { hasText: 'Spring Sale' }).getByRole('button', { name: 'Pause' }).click();
    await monitor.locator('.runner-job-card', { hasText: 'Paused Promo' }).getByRole('button', { name: 'Resume' }).click();
    await monitor.getByRole('tab', { name: /Job history/ }).click();
    await expect(monitor.locator('.runner-job-card')).toHaveCount(4);
    await monitor.getByRole('button', { name: 'Close runner controls' }).click();
    await page.getByRole('button', { name: 'Open runner monitor' }).click();
    await expect(page.getByRole('tab', { name: /Job history/ })).toHaveClass(/is-active/);
    await page.locator('.runner-job-card', { hasText: 'Paused Promo' }).getByRole('button', { name: 'Delivery report' }).click();
    await expect(page.getByRole('dialog', { name: 'Paused Promo' })).toBeVisible();
    expect(await calls(page)).toEqual([
      { name: 'onPauseCampaign', args: ['c-active'] },
      { name: 'onResumeCampaign', args: ['c-paused'] },
      { name: 'onOpenReport', args: ['c-paused'] },
    ]);
  });

  test('settings save the edited copy, show the estimate, and reset', async ({ page }) => {
    await page.goto(harness);
    await page.getByRole('button', { name: 'Open runner settings' }).click();
    const dialog = page.getByRole('dialog', { name: 'Sending controls' });
    await dialog.getByRole('spinbutton', { name: 'Concurrent sends' }).fill('0');
    await expect(dialog).toContainText('about 100 batch(es) at 1 concurrent send(s), with 1s between batches');
    await dialog.getByRole('spinbutton', { name: 'Concurrent sends' }).fill('12');
    await dialog.getByRole('spinbutton', { name: 'Delay between batches' }).fill('');
    await expect(dialog).toContainText('about 9 batch(es) at 12 concurrent send(s), with 0s between batches');
    await dialog.getByRole('checkbox', { name: 'Enable quota-aware round-robin sender rotation' }).check();
    await dialog.getByRole('button', { name: 'Save controls' }).click();
    await expect(dialog).toHaveCount(0);
    const saved = (await calls(page)).find((call) => call.name === 'onSave');
    expect(saved?.args[0]).toEqual({
      concurrentSends: 12,
      delaySeconds: 0,
      maxAttempts: 3,
      enableSenderPool: true,
      stopOnAuthenticationError: true,
      stopOnRateLimit: true,
    });
    await expect(page.getByTestId('settings-state')).toContainText('"concurrentSends":10');

    await page.getByRole('button', { name: 'Open runner settings' }).click();
    await expect(dialog.getByRole('spinbutton', { name: 'Concurrent sends' })).toHaveValue('10');
    await dialog.getByRole('button', { name: 'Reset defaults' }).click();
    await expect(dialog.getByRole('spinbutton', { name: 'Concurrent sends' })).toHaveValue('3');
    await dialog.getByRole('spinbutton', { name: 'Maximum attempts' }).fill('7');
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await expect(dialog).toHaveCount(0);
    await expect(page.getByTestId('settings-state')).toContainText('"maxAttempts":3');
  });
});
