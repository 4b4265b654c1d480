import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { DEFAULT_RUNNER_SETTINGS } from '../../campaignDomain/runnerTypes';
import { RunnerSettingsDialog, typedNumber } from './RunnerSettingsDialog';

afterEach(cleanup);

describe('RunnerSettingsDialog', () => {
  it('holds typed values as numbers, an empty field as 0', () => {
    expect(['', '  ', '7', '2.5', 'abc'].map(typedNumber)).toEqual([0, 0, 7, 2.5, 0]);
  });

  it('takes the stored settings again when they change while it is open, and saves then closes', () => {
    const onSave = vi.fn();
    const onClose = vi.fn();
    const props = { open: true, onClose, onSave, onReset: vi.fn() };
    const { rerender } = render(<RunnerSettingsDialog settings={{ ...DEFAULT_RUNNER_SETTINGS, delaySeconds: 9 }} {...props} />);
    const delay = screen.getByRole('spinbutton', { name: 'Delay between batches' }) as HTMLInputElement;
    expect(delay.value).toBe('9');
    fireEvent.change(delay, { target: { value: '4' } });
    rerender(<RunnerSettingsDialog settings={{ ...DEFAULT_RUNNER_SETTINGS }} {...props} />);
    expect((screen.getByRole('spinbutton', { name: 'Delay between batches' }) as HTMLInputElement).value).toBe('1');
    fireEvent.click(screen.getByRole('checkbox', { name: 'Stop the campaign after an authentication failure' }));
    fireEvent.click(screen.getByRole('button', { name: 'Save controls' }));
    expect(onSave).toHaveBeenCalledWith({ ...DEFAULT_RUNNER_SETTINGS, stopOnAuthenticationError: false });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('renders nothing while closed', () => {
    const { container } = render(<RunnerSettingsDialog open={false} settings={DEFAULT_RUNNER_SETTINGS} onClose={vi.fn()} onSave={vi.fn()} onReset={vi.fn()} />);
    expect(container.innerHTML).toBe('');
  });
});
