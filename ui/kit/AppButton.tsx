import type { ComponentPropsWithRef, ReactNode } from 'react';
import { LoaderCircle } from 'lucide-react';
import { appButtonClassName, type AppButtonSize, type AppButtonVariant } from './buttonClasses';

export interface AppButtonProps extends ComponentPropsWithRef<'button'> {
  variant?: AppButtonVariant;
  size?: AppButtonSize;
  loading?: boolean;
  fullWidth?: boolean;
  leftIcon?: ReactNode;
  rightIcon?: ReactNode;
}

// The shared push button. Properties it does not name go to the button element, the ref included.
export function AppButton({
  variant = 'primary',
  size = 'medium',
  loading = false,
  fullWidth = false,
  leftIcon,
  rightIcon,
  disabled,
  className = '',
  type = 'button',
  children,
  ...rest
}: AppButtonProps) {
  return (
    <button
      {...rest}
      type={type}
      className={appButtonClassName({ variant, size, fullWidth, loading, className })}
      disabled={Boolean(disabled) || loading}
      aria-busy={loading || undefined}
    >
      {loading ? <LoaderCircle size={17} className="app-button-spinner" aria-hidden="true" /> : leftIcon}
      <span className="app-button-label">{children}</span>
      {loading ? null : rightIcon}
    </button>
  );
}
