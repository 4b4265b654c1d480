import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { STUDIO_KEYS } from './storage';
import { StudioErrorBoundary } from './StudioErrorBoundary';

afterEach(cleanup);

describe('studio error boundary', () => {
  it('shows the recovery panel with the error, keeps a diagnostic, and retries with cleared studio data', () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    window.localStorage.setItem(STUDIO_KEYS.document, '{"broken":true}');
    window.localStorage.setItem(STUDIO_KEYS.componentLibrary, '[]');
    let fail = true;
    function Editor({ attempt }: { attempt: number }) {
      if (fail) throw new Error('boom in editor');
      return <p>{`editor attempt ${attempt}`}</p>;
    }
    render(<StudioErrorBoundary>{(attempt) => <Editor attempt={attempt} />}</StudioErrorBoundary>);
    expect(screen.getByRole('alert').textContent).toContain('Studio could not render');
    expect(screen.getByText('boom in editor')).toBeTruthy();
    expect(JSON.parse(window.localStorage.getItem(STUDIO_KEYS.runtimeError)!)).toMatchObject({ message: 'boom in editor' });
    expect(logged.mock.calls.some((call) => call[0] === 'Velmora Studio render failure')).toBe(true);

    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Clear Studio data and retry' }));
    expect(screen.getByText('editor attempt 1')).toBeTruthy();
    expect(window.localStorage.getItem(STUDIO_KEYS.document)).toBeNull();
    expect(window.localStorage.getItem(STUDIO_KEYS.runtimeError)).toBeNull();
    expect(window.localStorage.getItem(STUDIO_KEYS.componentLibrary)).toBe('[]');
  });
});
