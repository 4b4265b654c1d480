import { describe, expect, it } from 'vitest';
import { appButtonClassName, type AppButtonClassOptions } from './buttonClasses';

const base: AppButtonClassOptions = { variant: 'primary', size: 'medium', fullWidth: false, loading: false, className: '' };

describe('appButtonClassName', () => {
  it.each<[string, Partial<AppButtonClassOptions>, string]>([
    ['defaults', {}, 'app-button primary-button app-button-medium'],
    ['secondary small', { variant: 'secondary', size: 'small' }, 'app-button secondary-button app-button-small'],
    ['danger large', { variant: 'danger', size: 'large' }, 'app-button danger-button app-button-large'],
    ['ghost', { variant: 'ghost' }, 'app-button app-button-ghost app-button-medium'],
    ['text', { variant: 'text' }, 'app-button text-button app-button-medium'],
    ['full width', { fullWidth: true }, 'app-button primary-button app-button-medium app-button-full-width'],
    ['loading', { loading: true }, 'app-button primary-button app-button-medium app-button-loading'],
    [
      'every modifier, caller classes last',
      { fullWidth: true, loading: true, className: 'extra other' },
      'app-button primary-button app-button-medium app-button-full-width app-button-loading extra other',
    ],
    ['empty className leaves no trailing space', { className: '' }, 'app-button primary-button app-button-medium'],
    ['blank className leaves no trailing space', { className: '   ' }, 'app-button primary-button app-button-medium'],
  ])('%s', (_name, options, expected) => {
    expect(appButtonClassName({ ...base, ...options })).toBe(expected);
  });
});
