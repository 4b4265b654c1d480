import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { ToastProvider } from './ToastProvider';
import { toastLifetimeMs, useToast, type ToastApi } from './toastContext';

let api: ToastApi | null = null;
let renders = 0;

function Capture() {
  api = useToast();
  renders += 1;
  return null;
}

function mount() {
  render(
    <ToastProvider>
      <Capture />
    </ToastProvider>,
  );
  return api!;
}

function shownTitles(): string[] {
  return Array.from(document.querySelectorAll('.ui-toast strong')).map((node) => node.textContent ?? '');
}

beforeEach(() => {
  vi.useFakeTimers();
  api = null;
  renders = 0;
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('toastLifetimeMs', () => {
  it.each<[number | undefined, number]>([
    [undefined, 4200],
    [0, 1200],
    [-5, 1200],
    [1199, 1200],
    [1200, 1200],
    [9000, 9000],
    [Number.NaN, 4200],
  ])('durationMs %s lives %s ms', (duration, expected) => {
    expect(toastLifetimeMs(duration)).toBe(expected);
  });
});

describe('ToastProvider', () => {
  it('hands out consecutive ids and shows toasts oldest first', () => {
    const toasts = mount();
    let ids: number[] = [];
    act(() => {
      ids = [toasts.showToast({ title: 'First' }), toasts.showToast({ title: 'Second', tone: 'success' })];
    });
    expect(ids).toEqual([1, 2]);
    expect(shownTitles()).toEqual(['First', 'Second']);
  });

  it('defaults to the info tone and shows the message only when given', () => {
    const toasts = mount();
    act(() => {
      toasts.showToast({ title: 'Plain' });
      toasts.showToast({ title: 'Detailed', tone: 'error', message: 'It broke.' });
    });
    const [plain, detailed] = Array.from(document.querySelectorAll('article'));
    expect(plain.className).toBe('ui-toast ui-toast--info');
    expect(plain.querySelector('p')).toBeNull();
    expect(detailed.className).toBe('ui-toast ui-toast--error');
    expect(detailed.querySelector('p')?.textContent).toBe('It broke.');
    const region = screen.getByRole('region', { name: 'Notifications' });
    expect(region.getAttribute('aria-live')).toBe('polite');
    expect(region.className).toBe('ui-toast-region');
  });

  it('keeps a toast with durationMs 0 for 1200 ms and a default one for 4200 ms', () => {
    const toasts = mount();
    act(() => {
      toasts.showToast({ title: 'Short', durationMs: 0 });
      toasts.showToast({ title: 'Default' });
    });
    act(() => vi.advanceTimersByTime(1199));
    expect(shownTitles()).toEqual(['Short', 'Default']);
    act(() => vi.advanceTimersByTime(1));
    expect(shownTitles()).toEqual(['Default']);
    act(() => vi.advanceTimersByTime(4200 - 1200 - 1));
    expect(shownTitles()).toEqual(['Default']);
    act(() => vi.advanceTimersByTime(1));
    expect(shownTitles()).toEqual([]);
  });

  it('removes a toast at once by hand or by id, and ignores unknown ids', () => {
    const toasts = mount();
    let first = 0;
    act(() => {
      first = toasts.showToast({ title: 'One' });
      toasts.showToast({ title: 'Two' });
      toasts.showToast({ title: 'Three' });
    });
    act(() => toasts.dismissToast(first));
    expect(shownTitles()).toEqual(['Two', 'Three']);
    fireEvent.click(screen.getAllByRole('button', { name: 'Dismiss notification' })[0]);
    expect(shownTitles()).toEqual(['Three']);
    act(() => toasts.dismissToast(999));
    expect(shownTitles()).toEqual(['Three']);
    act(() => vi.advanceTimersByTime(5000));
    expect(shownTitles()).toEqual([]);
  });

  it('hands out one stable object, so holders do not re-render as toasts come and go', () => {
    const toasts = mount();
    const rendersBefore = renders;
    act(() => {
      toasts.showToast({ title: 'A' });
    });
    act(() => vi.advanceTimersByTime(5000));
    expect(api).toBe(toasts);
    expect(renders).toBe(rendersBefore);
  });

  it('keeps the api stable across re-renders of its parent', () => {
    let rerender: (() => void) | null = null;
    function Parent() {
      const [count, setCount] = useState(0);
      rerender = () => setCount(count + 1);
      return (
        <ToastProvider>
          <Capture />
          <span>{count}</span>
        </ToastProvider>
      );
    }
    render(<Parent />);
    const first = api;
    act(() => rerender!());
    expect(api).toBe(first);
  });

  it('useToast outside the provider throws', () => {
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => render(<Capture />)).toThrow('useToast must be used inside ToastProvider.');
    quiet.mockRestore();
  });
});
