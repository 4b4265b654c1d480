import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { campaign, record, reportOf } from '../report/testReports';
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
