export type AppButtonVariant = 'primary' | 'secondary' | 'danger' | 'ghost' | 'text';
export type AppButtonSize = 'small' | 'medium' | 'large';

const variantClasses: Record<AppButtonVariant, string> = {
  primary: 'primary-button',
  secondary: 'secondary-button',
  danger: 'danger-button',
  ghost: 'app-button-ghost',
  text: 'text-button',
};

export interface AppButtonClassOptions {
  variant: AppButtonVariant;
  size: AppButtonSize;
  fullWidth: boolean;
  loading: boolean;
  className: string;
}

// The button's class list: base, variant, size, modifiers, then the caller's classes.
export function appButtonClassName(options: AppButtonClassOptions): string {
  return [
    'app-button',
    variantClasses[options.variant],
    `app-button-${options.size}`,
    options.fullWidth ? 'app-button-full-width' : '',
    options.loading ? 'app-button-loading' : '',
    options.className.trim(),
  ]
    .filter((entry) => entry !== '')
    .join(' ');
}
