import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { createDeliveryReportsStore } from '../../delivery/deliveryReportsStore';
import { summarizeDeliveries } from '../../delivery/deliverySummary';
import type { DeliveryRecord } from '../../delivery/deliveryTypes';
import { freshStorage } from '../../testing/storage';
import { DeliveryReportDialog } from '../report';
import { campaign, record, reportOf } from '../../testing/campaignReports';
import { createCampaignRunnerStore } from '../../campaignDomain/campaignRunnerStore';
import { CampaignCard } from './CampaignCard';
import { CampaignDetailsDialog } from './CampaignDetailsDialog';

afterEach(cleanup);

const handlers = () => ({
  onEdit: vi.fn(),
  onDelete: vi.fn(),
  onDuplicate: vi.fn(),
  onViewReport: vi.fn(),
  onViewDetails: vi.fn(),
  onStatusChange: vi.fn(),
});

describe('CampaignCard', () => {
  it('shows the selection box only when the page listens for selection changes', () => {
    const { rerender } = render(<CampaignCard campaign={campaign({ name: 'Launch' })} {...handlers()} />);
    expect(screen.queryByRole('checkbox')).toBeNull();
    const onSelectionChange = vi.fn();
    rerender(<CampaignCard campaign={campaign({ name: 'Launch' })} onSelectionChange={onSelectionChange} {...handlers()} />);
    fireEvent.click(screen.getByRole('checkbox', { name: 'Select Launch' }));
    expect(onSelectionChange).toHaveBeenCalledWith('campaign-1');
  });

  it('hands the whole campaign to the footer buttons', () => {
    const calls = handlers();
    const value = campaign({ name: 'Launch' });
    render(<CampaignCard campaign={value} hasDeliveryReport {...calls} />);
    fireEvent.click(screen.getByRole('button', { name: 'Report' }));
    fireEvent.click(screen.getByRole('button', { name: 'Edit' }));
    expect(calls.onViewReport).toHaveBeenCalledWith(value);
    expect(calls.onEdit).toHaveBeenCalledWith(value);
  });
});

describe('CampaignDetailsDialog', () => {
  it('returns to Overview when another campaign is shown', () => {
    const props = { onClose: vi.fn(), onEdit: vi.fn(), onViewReport: vi.fn() };
    const first = campaign({ id: 'one', name: 'One' });
    const { rerender } = render(<CampaignDetailsDialog campaign={first} report={reportOf([record('one', 'a@x.io')], 'one')} {...props} />);
    fireEvent.click(screen.getByRole('button', { name: 'Recipients' }));
    expect(screen.getByRole('button', { name: 'Recipients' }).className).toContain('is-active');
    rerender(<CampaignDetailsDialog campaign={first} report={null} {...props} />);
    expect(screen.getByText('No recipient report is stored')).toBeTruthy();
    rerender(<CampaignDetailsDialog campaign={campaign({ id: 'two', name: 'Two' })} report={null} {...props} />);
    expect(screen.getByRole('button', { name: 'Overview' }).className).toContain('is-active');
    expect(screen.getByText('No delivery report yet')).toBeTruthy();
  });
});

describe('the outcome figures of a campaign with recipients in doubt', () => {
  const failure = (type: string, message: string) => ({ type, message, occurredAt: '2025-03-01T10:00:05.000Z' });
  const records: DeliveryRecord[] = [
    ...['a', 'b', 'c'].map((name) => record('campaign-1', `${name}@x.io`, { status: 'sent', attempts: 1, sentAt: '2025-03-01T10:00:01.000Z' })),
    ...['d', 'e'].map((name) =>
      record('campaign-1', `${name}@x.io`, { status: 'failed', attempts: 1, failedAt: '2025-03-01T10:00:02.000Z', lastError: failure('recipient', '550 5.1.1 User unknown') }),
    ),
    ...['f', 'g', 'h', 'i'].map((name) =>
      record('campaign-1', `${name}@x.io`, {
        status: 'failed',
        attempts: 1,
        failedAt: '2025-03-01T10:00:03.000Z',
        lastError: failure('unconfirmed', 'The connection closed before the server answered. The message may have been delivered.'),
      }),
    ),
  ];

  // "Sent 3" and the like, label to number.
  function counts(container: HTMLElement): Record<string, number> {
    return Object.fromEntries(
      [...container.querySelectorAll('.campaign-runner-progress-figures span')].map((span) => {
        const match = /^(.*?)\s+(\d+)$/.exec(span.textContent ?? '');
        return [match?.[1] ?? span.textContent, Number(match?.[2])];
      }),
    );
  }

  // Label to [figure, note] of tiles that hold a label, a <strong> figure and a <small> note.
  function tiles(container: Element, selector: string): Record<string, [string, string]> {
    return Object.fromEntries(
      [...container.querySelectorAll(selector)].map((tile) => [
        tile.querySelector('span')?.textContent ?? '',
        [tile.querySelector('strong')?.textContent ?? '', tile.querySelector('small')?.textContent ?? ''],
      ]),
    );
  }

  it('shows accepted, failed and in-doubt recipients as three figures on the card, the details and the report, from the stored report', async () => {
    freshStorage();
    const store = createDeliveryReportsStore();
    await store.persist.whenHydrated();
    store.getState().saveReport('campaign-1', records, summarizeDeliveries(records));
    const head = store.getState().summaries['campaign-1'];
    const report = store.getState().reports['campaign-1'];
    const shown = campaign({ status: 'completed', recipientCount: records.length });

    const card = render(<CampaignCard campaign={shown} deliverySummary={head.summary} unconfirmed={head.unconfirmed} hasDeliveryReport {...handlers()} />);
    expect(counts(card.container)).toEqual({ Sent: 3, Failed: 2, 'May have been delivered': 4, Remaining: 0 });
    card.unmount();

    const props = { onClose: vi.fn(), onEdit: vi.fn(), onViewReport: vi.fn() };
    const details = render(<CampaignDetailsDialog campaign={shown} report={report} {...props} />);
    const dialog = screen.getByRole('dialog');
    expect(counts(dialog)).toEqual({ Sent: 3, Failed: 2, 'May have been delivered': 4, Remaining: 0, Replied: 0 });
    expect(tiles(dialog, '.campaign-detail-tile').Accepted).toEqual(['3', '2 failed · 4 may have been delivered']);

    fireEvent.click(within(dialog).getByRole('button', { name: 'Recipients' }));
    const recipientTiles = tiles(dialog, '.campaign-recipients-tab .campaign-detail-tile');
    expect([recipientTiles.Accepted[0], recipientTiles.Failed[0], recipientTiles['May have been delivered']?.[0]]).toEqual(['3', '2', '4']);

    fireEvent.click(within(dialog).getByRole('button', { name: 'Analytics' }));
    const figures = tiles(dialog, '.campaign-analytics-figure');
    expect([figures['Acceptance rate'][1], figures['Failure rate'], figures['May have been delivered']]).toEqual([
      '3 of 9 recipients',
      ['22%', '2 failed'],
      ['44%', '4 handed over, never confirmed'],
    ]);
    details.unmount();

    render(<DeliveryReportDialog campaign={shown} report={report} onClose={vi.fn()} onRetryRecord={vi.fn()} onRetryAllFailed={vi.fn()} retryingRecordIds={[]} retryingAll={false} retryMessage="" />);
    const summary = tiles(document.body, '.delivery-report-summary > div');
    expect([summary.Accepted[0], summary.Failed[0], summary['May have been delivered']?.[0]]).toEqual(['3', '2', '4']);
    await store.persist.flush();
  });

  it("a running card's ETA follows the run's rate as it goes, and the pacing before the first send", () => {
    vi.useFakeTimers({ now: Date.parse('2025-03-01T10:00:00.000Z'), toFake: ['Date', 'setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
    try {
      freshStorage();
      const runner = createCampaignRunnerStore();
      runner.getState().startJob('campaign-1', 100);
      const running = campaign({ status: 'active', recipientCount: 100 });
      const summaryAt = (processed: number) => ({ ...summarizeDeliveries([]), total: 100, processed, sent: processed, remaining: 100 - processed, progress: processed });
      const show = (processed: number) => (
        <CampaignCard
          campaign={running}
          deliverySummary={summaryAt(processed)}
          isRunning
          runnerJob={runner.getState().jobs['campaign-1']}
          sendDelaySeconds={1}
          concurrentSends={3}
          {...handlers()}
        />
      );
      const eta = () => screen.getByText(/^ETA /).textContent;
      const view = render(show(0));
      // Nothing sent yet: 34 batches of 3, one second apart.
      expect(eta()).toBe('ETA 33 sec');
      // 30 sent in the first 10 seconds: 70 more take 23.3 seconds at that rate.
      vi.advanceTimersByTime(10_000);
      runner.getState().updateJobProgress('campaign-1', { total: 100, processed: 30, sent: 30, failed: 0, skipped: 0, remaining: 70, progress: 30 });
      view.rerender(show(30));
      expect(eta()).toBe('ETA 24 sec');
      // No send for 20 more seconds: the rate falls to 1 a second, and the card says so by itself.
      act(() => vi.advanceTimersByTime(20_000));
      expect(eta()).toBe('ETA 2 min');
    } finally {
      vi.useRealTimers();
    }
  });

  it('a campaign with no recipient in doubt keeps the figures it always had', () => {
    const plain = records.slice(0, 5);
    const summary = summarizeDeliveries(plain);
    const { container } = render(<CampaignCard campaign={campaign({ status: 'completed' })} deliverySummary={summary} unconfirmed={0} {...handlers()} />);
    expect(counts(container)).toEqual({ Sent: 3, Failed: 2, Remaining: 0 });
  });
});

describe('the Recipients tab of a large report', () => {
  const many = Array.from({ length: 5000 }, (_, index) => record('campaign-1', `person-${index}@x.io`, { status: 'sent' }));
  const props = { onClose: vi.fn(), onEdit: vi.fn(), onViewReport: vi.fn() };
  const bodyRows = (table: HTMLElement) => table.querySelectorAll('tbody tr[aria-rowindex]');

  it('puts only the rows in view into the page, finds a record far down by search and shows it when scrolled to', () => {
    render(<CampaignDetailsDialog campaign={campaign()} report={reportOf(many)} {...props} />);
    fireEvent.click(screen.getByRole('button', { name: 'Recipients' }));
    const table = screen.getByRole('table');
    expect(table.getAttribute('aria-rowcount')).toBe('5001');
    expect(bodyRows(table).length).toBeGreaterThan(0);
    expect(bodyRows(table).length).toBeLessThan(100);
    expect(screen.queryByText('person-4321@x.io')).toBeNull();

    const box = table.closest('.campaign-detail-table-wrap') as HTMLElement;
    box.scrollTop = 4321 * Number.parseFloat((bodyRows(table)[0] as HTMLElement).style.height);
    fireEvent.scroll(box);
    expect(screen.getByText('person-4321@x.io')).toBeTruthy();
    expect(bodyRows(table).length).toBeLessThan(100);

    const search = screen.getByRole('searchbox', { name: 'Search recipient, sender or subject' });
    fireEvent.change(search, { target: { value: ' Person-4999@ ' } });
    expect(screen.getByText('1 visible')).toBeTruthy();
    expect(screen.getByText('person-4999@x.io')).toBeTruthy();
    fireEvent.change(search, { target: { value: '' } });
    expect(screen.getByText('5,000 visible')).toBeTruthy();
    expect(screen.getByText('person-0@x.io')).toBeTruthy();
  });
});
