import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { DeliveryReportDialog } from './DeliveryReportDialog';
import { useDeliveryReportsStore } from '../../delivery/deliveryReportsStore';
import { summarizeDeliveries } from '../../delivery/deliverySummary';
import { lightRecord } from '../../delivery/lightRecords';
import { campaign, record, reportOf } from '../../testing/campaignReports';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const callbacks = { onClose: vi.fn(), onRetryRecord: vi.fn(), onRetryAllFailed: vi.fn() };

describe('DeliveryReportDialog', () => {
  it('starts with a fresh search and filter for each campaign given', () => {
    const records = [record('one', 'ann@x.io', { status: 'sent' }), record('one', 'bob@x.io', { status: 'failed' })];
    const { rerender } = render(<DeliveryReportDialog campaign={campaign({ id: 'one', name: 'One' })} report={reportOf(records, 'one')} {...callbacks} />);
    fireEvent.change(screen.getByRole('searchbox', { name: 'Search recipient or error' }), { target: { value: 'bob' } });
    fireEvent.change(screen.getByRole('combobox', { name: 'Delivery status' }), { target: { value: 'failed' } });
    expect(screen.getByText('1 visible')).toBeTruthy();
    rerender(<DeliveryReportDialog campaign={campaign({ id: 'two', name: 'Two' })} report={reportOf(records, 'two')} {...callbacks} />);
    expect((screen.getByRole('searchbox', { name: 'Search recipient or error' }) as HTMLInputElement).value).toBe('');
    expect((screen.getByRole('combobox', { name: 'Delivery status' }) as HTMLSelectElement).value).toBe('all');
    expect(screen.getByText('2 visible')).toBeTruthy();
  });

  it('shows the stored summary and the first records while the rest is read, the search waiting for them', () => {
    const one = campaign({ id: 'one', name: 'One' });
    const first = [record('one', 'ann@x.io', { status: 'sent' }), record('one', 'bob@x.io', { status: 'failed', attempts: 1, maxAttempts: 3 })];
    const whole = { ...reportOf(first, 'one').summary, total: 50_000, sent: 49_000, failed: 1_000 };
    const { rerender } = render(
      <DeliveryReportDialog campaign={one} report={null} reading preview={{ summary: whole, savedAt: '2025-03-01T11:00:00.000Z', records: first }} {...callbacks} />,
    );
    expect(screen.getByText('ann@x.io')).toBeTruthy();
    expect(screen.getByText('bob@x.io')).toBeTruthy();
    expect(screen.getByText('50,000')).toBeTruthy();
    expect(screen.getByRole('status').textContent).toBe('Reading 50,000 records…');
    expect((screen.getByRole('searchbox', { name: 'Search recipient or error' }) as HTMLInputElement).disabled).toBe(true);
    // Figures of the whole report wait for the whole report.
    expect(screen.queryByRole('button', { name: /Retry failed/ })).toBeNull();
    expect(screen.queryByText('Failure diagnostics')).toBeNull();

    rerender(<DeliveryReportDialog campaign={one} report={reportOf(first, 'one')} reading={false} preview={null} {...callbacks} />);
    expect((screen.getByRole('searchbox', { name: 'Search recipient or error' }) as HTMLInputElement).disabled).toBe(false);
    expect(screen.getByText('2 visible')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Retry failed (1)' })).toBeTruthy();
  });

  it('shows its frame, the stored summary and the search box before any record is read', () => {
    const one = campaign({ id: 'one', name: 'One' });
    const whole = { ...reportOf([], 'one').summary, total: 50_000, processed: 50_000, sent: 49_000, failed: 1_000, progress: 100 };
    render(<DeliveryReportDialog campaign={one} report={null} reading preview={{ summary: whole, savedAt: '2025-03-01T11:00:00.000Z', records: [] }} {...callbacks} />);
    expect(screen.getByRole('heading', { name: 'One' })).toBeTruthy();
    expect(document.querySelector('.delivery-report-summary')?.textContent).toContain('50,000');
    expect(screen.getByText('100%')).toBeTruthy();
    expect((screen.getByRole('searchbox', { name: 'Search recipient or error' }) as HTMLInputElement).disabled).toBe(true);
    expect(screen.getByRole('status').textContent).toBe('Reading 50,000 records…');
    expect(screen.getByRole('table').querySelectorAll('tbody tr[aria-rowindex]')).toHaveLength(0);
  });

  it('says the stored report is being read while its records load, and shows them once read', () => {
    const one = campaign({ id: 'one', name: 'One' });
    const { rerender } = render(<DeliveryReportDialog campaign={one} report={null} reading {...callbacks} />);
    expect(screen.getByRole('status').textContent).toContain('Reading the delivery report');
    expect(screen.queryByText('No delivery report is stored')).toBeNull();
    rerender(<DeliveryReportDialog campaign={one} report={reportOf([record('one', 'ann@x.io', { status: 'sent' })], 'one')} reading={false} {...callbacks} />);
    expect(screen.queryByRole('status')).toBeNull();
    expect(screen.getByText('1 visible')).toBeTruthy();
    rerender(<DeliveryReportDialog campaign={one} report={null} {...callbacks} />);
    expect(screen.getByText('No delivery report is stored')).toBeTruthy();
  });

  it('counts only resendable records in "Retry failed", says why the others are left out, and offers a single retry of an unconfirmed one', () => {
    const failedWith = (email: string, type: 'recipient' | 'unconfirmed' | 'network', message: string) =>
      record('campaign-1', email, { status: 'failed', attempts: 1, maxAttempts: 3, lastError: { type, message, occurredAt: '2025-03-01T10:00:00.000Z' } });
    const records = [
      failedWith('gone@x.io', 'recipient', '550 5.1.1 User unknown'),
      failedWith('maybe@x.io', 'unconfirmed', 'No reply after the end of the message.'),
      failedWith('later@x.io', 'network', 'Timed out'),
      failedWith('blocked@x.io', 'recipient', '552 5.7.0 This message was blocked because its content presents a potential security issue'),
    ];
    render(<DeliveryReportDialog campaign={campaign()} report={reportOf(records)} {...callbacks} />);
    expect(screen.getByRole('button', { name: 'Retry failed (1)' })).toBeTruthy();
    expect(screen.getByText(/1 recipient is not in “Retry failed”: the receiving server refused the address permanently/)).toBeTruthy();
    expect(screen.getByText(/1 recipient is not in “Retry failed”: the server never confirmed the hand-over/)).toBeTruthy();
    expect(screen.getByText(/1 recipient is not in “Retry failed”: the receiving server refused the message for its content permanently/)).toBeTruthy();
    const rows = screen.getAllByRole('row').slice(1);
    expect(rows.map((row) => row.querySelectorAll('button').length)).toEqual([0, 1, 1, 0]);
    expect(rows[0].textContent).toContain('Address refused');
    expect(rows[1].textContent).toContain('May have been delivered');
    expect(rows[3].textContent).toContain('Content refused');
    const reasons = [...document.querySelectorAll('.delivery-failure-diagnostics li')].map((item) => item.textContent);
    expect(reasons).toEqual(['1Recipient0 retryable', '1May have been delivered0 retryable', '1Network1 retryable', '1Content0 retryable']);
    fireEvent.click(rows[1].querySelector('button')!);
    expect(callbacks.onRetryRecord).toHaveBeenCalledWith(records[1]);
  });

  it('reports a download that cannot be made as an alert with the failure text', async () => {
    vi.spyOn(URL, 'createObjectURL').mockImplementation(() => {
      throw new Error('Blob storage is full.');
    });
    render(<DeliveryReportDialog campaign={campaign()} report={reportOf([record('campaign-1', 'a@x.io')])} {...callbacks} />);
    fireEvent.click(screen.getByRole('button', { name: 'JSON' }));
    const alert = await screen.findByRole('alert');
    expect(alert.className).toContain('is-error');
    expect(alert.textContent).toContain('JSON export failed');
    expect(alert.textContent).toContain('Blob storage is full.');
  });
});

describe('DeliveryReportDialog showing a light copy of a stored report', () => {
  it('exports the JSON with every record\'s message content, taken from the store', async () => {
    const records = ['a', 'b', 'c'].map((name) =>
      record('light-json', `${name}@x.io`, {
        renderedHtml: `<p>Dear ${name}</p>`,
        renderedPlainText: `Dear ${name}`,
        renderedPdfHtml: `<html>${name}</html>`,
        renderedPdfEmailMessage: `For ${name}`,
      }),
    );
    const store = useDeliveryReportsStore.getState();
    store.saveReport('light-json', records, summarizeDeliveries(records));
    const whole = useDeliveryReportsStore.getState().reports['light-json'];
    const blobs: Blob[] = [];
    vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
      blobs.push(blob as Blob);
      return 'blob:velmora/light-json';
    });
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
    try {
      render(<DeliveryReportDialog campaign={campaign({ id: 'light-json' })} report={{ ...whole, records: whole.records.map(lightRecord) }} {...callbacks} />);
      fireEvent.click(screen.getByRole('button', { name: 'JSON' }));
      await waitFor(() => expect(blobs).toHaveLength(1));
      const written = JSON.parse(await blobs[0].text()) as { records: Array<Record<string, unknown>> };
      expect(written.records).toEqual(JSON.parse(JSON.stringify(whole.records)));
    } finally {
      useDeliveryReportsStore.getState().deleteReport('light-json');
    }
  });
});

describe('DeliveryReportDialog with a large report', () => {
  const many = (count: number) =>
    Array.from({ length: count }, (_, index) => record('campaign-1', `person-${index}@x.io`, { status: index % 7 === 0 ? 'failed' : 'sent' }));
  const bodyRows = () => screen.getByRole('table').querySelectorAll('tbody tr[aria-rowindex]');
  const scroller = () => screen.getByRole('table').closest('.delivery-report-table-wrap') as HTMLElement;

  it('puts only the rows in view into the page, and scrolling brings a row far down into it', () => {
    render(<DeliveryReportDialog campaign={campaign()} report={reportOf(many(5000))} {...callbacks} />);
    expect(screen.getByText('5,000 visible')).toBeTruthy();
    expect(bodyRows().length).toBeGreaterThan(0);
    expect(bodyRows().length).toBeLessThan(100);
    expect(screen.getByRole('table').getAttribute('aria-rowcount')).toBe('5001');
    expect(screen.queryByText('person-4900@x.io')).toBeNull();

    const box = scroller();
    const rowHeight = (bodyRows()[0] as HTMLElement).style.height;
    box.scrollTop = 4900 * Number.parseFloat(rowHeight);
    fireEvent.scroll(box);
    expect(screen.getByText('person-4900@x.io')).toBeTruthy();
    expect(screen.queryByText('person-0@x.io')).toBeNull();
    expect(bodyRows().length).toBeLessThan(100);
    const shown = screen.getByText('person-4900@x.io').closest('tr') as HTMLElement;
    expect(shown.getAttribute('aria-rowindex')).toBe('4902');
  });

  it('finds a record far down by search, and clearing the search brings every record back', () => {
    render(<DeliveryReportDialog campaign={campaign()} report={reportOf(many(5000))} {...callbacks} />);
    const search = screen.getByRole('searchbox', { name: 'Search recipient or error' });
    fireEvent.change(search, { target: { value: 'PERSON-4999@' } });
    expect(screen.getByText('1 visible')).toBeTruthy();
    expect(screen.getByText('person-4999@x.io')).toBeTruthy();
    fireEvent.change(search, { target: { value: '' } });
    expect(screen.getByText('5,000 visible')).toBeTruthy();
    expect(bodyRows().length).toBeLessThan(100);
    expect(screen.getByText('person-0@x.io')).toBeTruthy();
  });
});
