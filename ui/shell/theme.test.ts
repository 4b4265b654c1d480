import { afterEach, describe, expect, it } from 'vitest';
import { effectiveTheme, followThemePreference } from './theme';

type Listener = () => void;

// A system colour-scheme preference the test can flip.
function installSystemPreference(dark: boolean) {
  const listeners = new Set<Listener>();
  const query = {
    get matches() {
      return dark;
    },
    addEventListener: (_type: string, listener: Listener) => listeners.add(listener),
    removeEventListener: (_type: string, listener: Listener) => listeners.delete(listener),
  };
  window.matchMedia = ((text: string) => {
    expect(text).toBe('(prefers-color-scheme: dark)');
    return query;
  }) as unknown as typeof window.matchMedia;
  return {
    listeners,
    flip(next: boolean) {
      dark = next;
      listeners.forEach((listener) => listener());
    },
  };
}

const originalMatchMedia = window.matchMedia;

afterEach(() => {
  window.matchMedia = originalMatchMedia;
  document.documentElement.removeAttribute('data-theme');
  document.documentElement.style.removeProperty('color-scheme');
});

describe('effectiveTheme', () => {
  it.each([
    ['light', false, 'light'],
    ['light', true, 'light'],
    ['dark', false, 'dark'],
    ['system', false, 'light'],
    ['system', true, 'dark'],
    ['sepia', true, 'sepia'],
  ])('%s with a dark system %s is %s', (preference, systemDark, expected) => {
    expect(effectiveTheme(preference, systemDark)).toBe(expected);
  });
});

describe('followThemePreference', () => {
  const root = () => document.documentElement;

  it('sets data-theme and color-scheme on the document element', () => {
    installSystemPreference(true);
    const stop = followThemePreference('light');
    expect(root().getAttribute('data-theme')).toBe('light');
    expect(root().style.getPropertyValue('color-scheme')).toBe('light');
    stop();
  });

  it('follows the system while the preference is "system", and stops when asked', () => {
    const system = installSystemPreference(false);
    const stop = followThemePreference('system');
    expect(root().getAttribute('data-theme')).toBe('light');
    system.flip(true);
    expect(root().getAttribute('data-theme')).toBe('dark');
    expect(root().style.getPropertyValue('color-scheme')).toBe('dark');
    stop();
    expect(system.listeners.size).toBe(0);
    system.flip(false);
    expect(root().getAttribute('data-theme')).toBe('dark');
  });

  it('does not listen to the system for a fixed theme', () => {
    const system = installSystemPreference(true);
    followThemePreference('dark')();
    expect(system.listeners.size).toBe(0);
  });

  it('without matchMedia "system" is light', () => {
    // jsdom ships no matchMedia.
    window.matchMedia = undefined as unknown as typeof window.matchMedia;
    followThemePreference('system')();
    expect(root().getAttribute('data-theme')).toBe('light');
  });
});
