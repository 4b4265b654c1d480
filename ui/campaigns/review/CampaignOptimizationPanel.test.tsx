import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reviewCampaign } from './campaignReview';
import { CampaignOptimizationPanel } from './CampaignOptimizationPanel';
import type { ReviewDraft } from './reviewTypes';

const draft: ReviewDraft = {
  name: 'Spring', subject: '', previewText: '', plainTextContent: '', htmlContent: '', templateId: '', templateName: '', contactListId: '',
  contactList: '', recipientCount: 0, senderAccountId: '', senderName: '', senderEmail: '', sendingMode: 'single', senderPoolAccountIds: [],
  scheduledAt: null, scheduledTimezone: 'UTC',
};

const writeText = vi.fn<(text: string) => Promise<void>>();

beforeEach(() => {
  vi.useFakeTimers();
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  writeText.mockReset();
});

async function press(name: string) {
  await act(async () => {
    fireEvent.click(screen.getByRole('button', { name }));
  });
}

describe('CampaignOptimizationPanel', () => {
  it('shows the score, the tiles and the first eight of ten findings', () => {
    const { container } = render(<CampaignOptimizationPanel campaign={draft} analysis={reviewCampaign(draft)} />);
    expect(container.querySelector('.campaign-optimization-hero.is-critical')?.textContent).toContain('23/100Weak campaign readiness');
    expect(container.querySelectorAll('.campaign-optimization-finding')).toHaveLength(8);
    expect(container.querySelectorAll('.campaign-optimization-finding.is-high svg')).toHaveLength(5);
    const content = container.querySelector('[data-category="content"]');
    expect(content?.textContent).toContain('Content2/30');
    expect((content?.querySelector('.campaign-optimization-bar span') as HTMLElement).style.width).toBe('7%');
  });

  it('without findings says so', () => {
    const analysis = { ...reviewCampaign(draft), findings: [] };
    render(<CampaignOptimizationPanel campaign={draft} analysis={analysis} />);
    expect(screen.getByText('No local issues detected')).toBeTruthy();
    expect(screen.getByText('This campaign is ready for final review.')).toBeTruthy();
  });

  it.each<[string, () => Promise<void>, string, number]>([
    ['a copy that worked reads "Copied" for 1,800 ms', () => Promise.resolve(), 'Copied', 1800],
    ['a copy that failed reads "Copy failed" for 2,200 ms', () => Promise.reject(new Error('denied')), 'Copy failed', 2200],
  ])('%s', async (_name, answer, label, ms) => {
    writeText.mockImplementation(answer);
    render(<CampaignOptimizationPanel campaign={draft} analysis={reviewCampaign(draft)} />);
    await press('Copy report');
    expect(writeText).toHaveBeenCalledTimes(1);
    expect(writeText.mock.calls[0][0]).toMatch(/^Velmora Campaign Review Report\n/);
    expect(screen.getByRole('button', { name: label })).toBeTruthy();
    act(() => vi.advanceTimersByTime(ms - 1));
    expect(screen.getByRole('button', { name: label })).toBeTruthy();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByRole('button', { name: 'Copy report' })).toBeTruthy();
  });
});
