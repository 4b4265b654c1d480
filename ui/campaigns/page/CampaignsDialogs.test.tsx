import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { CannotStartDialog } from './CampaignsDialogs';

afterEach(cleanup);


describe('the campaign message dialog', () => {
  it.each([
    { paused: false, kicker: 'Campaign cannot start', title: '“Spring” needs attention' },
    { paused: true, kicker: 'Campaign paused', title: '“Spring” was paused' },
  ])('is titled as a refused start or as a pause (paused: $paused)', ({ paused, kicker, title }) => {
    render(<CannotStartDialog name="Spring" message="Why it stopped." paused={paused} onClose={() => undefined} onEdit={() => undefined} />);
    const dialog = screen.getByRole('alertdialog', { name: title });
    expect(dialog.textContent).toContain(kicker);
    expect(dialog.textContent).toContain('Why it stopped.');
  });
});
