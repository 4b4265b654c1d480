import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { createDeliveryReportsStore } from '../../delivery/deliveryReportsStore';
import { summarizeDeliveries } from '../../delivery/deliverySummary';
import type { DeliveryRecord } from '../../delivery/deliveryTypes';
import { deferred, freshStorage } from '../../testing/storage';
import { CampaignDetailsDialog } from '../cards/CampaignDetailsDialog';
import { campaign, record } from '../../testing/campaignReports';
import type { Campaign } from '../../campaignDomain/types';
import { FIRST_RECORDS, useOpenedReport } from './reportOpening';

type Store = ReturnType<typeof createDeliveryReportsStore>;
const stores: Store[] = [];
function newStore(): Store {
  const store = createDeliveryReportsStore({ chunkSize: 25 });
  stores.push(store);
  return store;
}

beforeEach(() => freshStorage());
afterEach(async () => {
  cleanup();
  await Promise.allSettled(stores.splice(0).map((store) => store.persist.flush()));
});

const CAMPAIGN_ID = 'c-large';
const failure = (type: string) => ({ type, message: type === 'unconfirmed' ? 'No answer after the end of the message.' : 'Timed out', occurredAt: '2025-03-01T10:00:05.000Z' });

// 300 records: 280 accepted, 10 failed, 6 in doubt and 4 never sent, in that order.
function records(): DeliveryRecord[] {
  return Array.from({ length: 300 }, (_, index) => {
    const email = `r${index}@example.com`;
    if (index < 280) return record(CAMPAIGN_ID, email, { status: 'sent', attempts: 1, sentAt: '2025-03-01T10:00:01.000Z', senderEmail: 'a@sender.io' });
    if (index < 290) return record(CAMPAIGN_ID, email, { status: 'failed', attempts: 1, failedAt: '2025-03-01T10:00:02.000Z', lastError: failure('network') });
    if (index < 296) return record(CAMPAIGN_ID, email, { status: 'failed', attempts: 1, failedAt: '2025-03-01T10:00:03.000Z', lastError: failure('unconfirmed') });
    return record(CAMPAIGN_ID, email, { status: 'queued' });
  });
}

// The report stored by one store and opened by another started afresh (only its summary is read
// at the start), whose whole read of the records waits until `wholeRead` is resolved.
async function storedReport() {
  const first = newStore();
  await first.persist.whenHydrated();
  const all = records();
  first.getState().saveReport(CAMPAIGN_ID, all, summarizeDeliveries(all));
  await first.persist.flush();
  const store = newStore();
  await store.persist.whenHydrated();
  const wholeRead = deferred<void>();
  const readView = store.getState().readView;
  store.setState({
    readView: async (campaignId) => {
      await wholeRead.promise;
      return readView(campaignId);
    },
  });
  return { store, wholeRead };
}

// The details view opened on a stored report, as the Campaigns page opens it.
function OpenedDetails({ store, shown, opened }: { store: Store; shown: Campaign; opened: { kind: 'details'; campaignId: string } }) {
  const { report, reading, preview } = useOpenedReport(store, opened);
  return <CampaignDetailsDialog campaign={shown} report={report} reading={reading} preview={preview} onClose={vi.fn()} onEdit={vi.fn()} onViewReport={vi.fn()} />;
}

function openDetails(store: Store) {
  const shown = campaign({ id: CAMPAIGN_ID, name: 'Large', status: 'completed', recipientCount: 300 });
  render(<OpenedDetails store={store} shown={shown} opened={{ kind: 'details', campaignId: CAMPAIGN_ID }} />);
  return screen.getByRole('dialog', { name: 'Campaign details for Large' });
}

// Label to figure of the tiles in `container`.
function tiles(container: Element): Record<string, string> {
  return Object.fromEntries([...container.querySelectorAll('.campaign-detail-tile')].map((tile) => [tile.querySelector('span')?.textContent ?? '', tile.querySelector('strong')?.textContent ?? '']));
}

// The whole read takes a while on a busy machine.
const READ = { timeout: 10_000 };
const bodyRows = (dialog: HTMLElement) => dialog.querySelectorAll('.campaign-recipients-table tbody tr[aria-rowindex]');

describe('the campaign details opened on a stored report', () => {
  it('shows the Recipients tab with its first records while the rest is read, its search and filters off until all are read', async () => {
    const { store, wholeRead } = await storedReport();
    const dialog = openDetails(store);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Recipients' }));

    expect(await within(dialog).findByText('r0@example.com', {}, READ)).toBeTruthy();
    // The whole read has not ended: the first records, figures of the stored summary.
    expect(Object.hasOwn(store.getState().views, CAMPAIGN_ID)).toBe(false);
    expect(bodyRows(dialog).length).toBeGreaterThan(0);
    expect(dialog.querySelector('.campaign-recipients-table')?.getAttribute('aria-rowcount')).toBe(String(FIRST_RECORDS + 1));
    expect(within(dialog).getByRole('status').textContent).toBe('Reading 300 records…');
    const search = within(dialog).getByRole('searchbox', { name: 'Search recipient, sender or subject' }) as HTMLInputElement;
    expect(search.disabled).toBe(true);
    expect(within(dialog).getAllByRole('combobox').map((select) => (select as HTMLSelectElement).disabled)).toEqual([true, true, true]);
    const whole = { Recipients: '300', Accepted: '280', Failed: '10', 'May have been delivered': '6', Replied: '0', Pending: '4' };
    expect(tiles(dialog)).toEqual(whole);

    wholeRead.resolve();
    expect(await within(dialog).findByText('300 visible', {}, READ)).toBeTruthy();
    expect(within(dialog).queryByRole('status')).toBeNull();
    expect(search.disabled).toBe(false);
    expect(dialog.querySelector('.campaign-recipients-table')?.getAttribute('aria-rowcount')).toBe('301');
    expect(tiles(dialog)).toEqual(whole);
    fireEvent.change(search, { target: { value: 'r299@' } });
    expect(within(dialog).getByText('1 visible')).toBeTruthy();
    expect(within(dialog).getByText('r299@example.com')).toBeTruthy();
  });

  it('shows the overview from the stored summary at once, while the sender pool, the activity and the analytics wait for the records', async () => {
    const { store, wholeRead } = await storedReport();
    const dialog = openDetails(store);

    // Nothing of the records is read yet.
    expect(tiles(dialog)).toEqual({ Recipients: '300', 'Sender accounts': '1', Processed: '296/300', Accepted: '280' });
    expect(dialog.querySelector('.campaign-detail-progress')?.textContent).toContain('Failed 10May have been delivered 6Remaining 4Replied 0');
    expect(within(dialog).getByRole('button', { name: 'Delivery report' })).toBeTruthy();

    fireEvent.click(within(dialog).getByRole('button', { name: 'Sender pool' }));
    expect(within(dialog).getByRole('status').textContent).toContain('Reading the delivery report…');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Activity' }));
    expect(within(dialog).getByRole('status').textContent).toContain('Reading the delivery report…');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Analytics' }));
    expect(within(dialog).getByRole('status').textContent).toBe('Computing the campaign analytics…');

    wholeRead.resolve();
    expect(await within(dialog).findByRole('heading', { name: 'Campaign analytics' }, READ)).toBeTruthy();
    expect(dialog.querySelector('.campaign-analytics-figures')?.textContent).toContain('280 of 300 recipients');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Sender pool' }));
    expect(tiles(dialog)['Senders used']).toBe('2');
  });
});
