import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createDefaultStudioDocument, createStudioBlock } from '../model/blocks';
import { computeInboxScore } from './inbox';
import { lintStudioDocument } from './lint';
import { InboxScorePanel, PreSendCheckPanel } from './CheckPanels';
import { lintScoreSummary } from './panelModel';
import type { StudioLintIssue } from './lint';

afterEach(cleanup);

describe('check panels', () => {
  it('filters pre-send issues by category and jumps to the block an issue is about', () => {
    const document = { ...createDefaultStudioDocument(), blocks: [{ ...createStudioBlock('image'), id: 'img-1', alt: '' }] };
    const onSelectBlock = vi.fn();
    const onClose = vi.fn();
    render(<PreSendCheckPanel issues={lintStudioDocument(document)} onClose={onClose} onSelectBlock={onSelectBlock} />);
    const panel = screen.getByRole('complementary', { name: 'Pre-send check' });
    expect(within(panel).getByText('1 error · 1 warning')).toBeTruthy();
    fireEvent.click(within(panel).getByRole('tab', { name: /Layout/ }));
    expect(within(panel).getByText('No issues in this category')).toBeTruthy();
    fireEvent.click(within(panel).getByRole('tab', { name: /Accessibility/ }));
    fireEvent.click(within(panel).getByRole('button', { name: 'Add alt text' }));
    expect(onSelectBlock).toHaveBeenCalledWith('img-1');
    expect(onClose).toHaveBeenCalled();
  });

  it.each([
    [0, 0, 'No blocking errors · 0 warnings'],
    [0, 2, 'No blocking errors · 2 warnings'],
    [1, 1, '1 error · 1 warning'],
    [3, 0, '3 errors · 0 warnings'],
  ])('sums up %i errors and %i warnings in the score box', (errors, warnings, expected) => {
    const issue = (severity: StudioLintIssue['severity'], index: number): StudioLintIssue => ({
      id: `${severity}-${index}`,
      severity,
      category: 'content',
      title: severity,
      message: severity,
    });
    const issues = [
      ...Array.from({ length: errors }, (_, index) => issue('error', index)),
      ...Array.from({ length: warnings }, (_, index) => issue('warning', index)),
      issue('info', 0),
    ];
    expect(lintScoreSummary(issues)).toBe(expected);
    render(<PreSendCheckPanel issues={issues} onClose={() => undefined} onSelectBlock={() => undefined} />);
    const box = screen.getByText(expected).parentElement!;
    expect(box.classList.contains('is-ready')).toBe(errors === 0);
  });

  it('shows the inbox categories with their bars and at most twelve fixes', () => {
    render(<InboxScorePanel report={computeInboxScore({ ...createDefaultStudioDocument(), blocks: [] })} onClose={() => undefined} />);
    expect(screen.getByRole('img', { name: 'HTML quality 40%' })).toBeTruthy();
    expect(screen.getAllByRole('listitem').filter((item) => item.className.startsWith('studio-inbox-recommendation')).length).toBeLessThanOrEqual(12);
  });
});
