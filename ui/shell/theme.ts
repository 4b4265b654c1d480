import type { ThemePreference } from '../settings/appSettings';

export const darkSchemeQuery = '(prefers-color-scheme: dark)';

// The theme the document shows. Values other than the three known ones are applied as given
// (no stylesheet rule matches them, so the light look stays).
export function effectiveTheme(preference: ThemePreference | string, systemPrefersDark: boolean): string {
  if (preference === 'system') return systemPrefersDark ? 'dark' : 'light';
  return preference;
}

export function applyTheme(root: HTMLElement, theme: string): void {
  root.setAttribute('data-theme', theme);
  root.style.setProperty('color-scheme', theme);
}

function systemPrefersDark(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(darkSchemeQuery).matches;
}

// Applies the preference now and, for "system", again whenever the system preference changes.
// Returns the function that stops following the system.
export function followThemePreference(preference: ThemePreference | string, root: HTMLElement = document.documentElement): () => void {
  applyTheme(root, effectiveTheme(preference, systemPrefersDark()));
  if (preference !== 'system' || typeof window.matchMedia !== 'function') return () => {};
  const query = window.matchMedia(darkSchemeQuery);
  const onChange = () => applyTheme(root, effectiveTheme(preference, query.matches));
  query.addEventListener('change', onChange);
  return () => query.removeEventListener('change', onChange);
}
