import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { CircleAlert, CircleCheck, Info, TriangleAlert, X } from 'lucide-react';
import { ToastContext, toastLifetimeMs, type ToastApi, type ToastOptions, type ToastTone } from './toastContext';

interface ShownToast {
  id: number;
  tone: ToastTone;
  title: string;
  message?: string;
}

const toneIcons = {
  success: CircleCheck,
  error: CircleAlert,
  warning: TriangleAlert,
  info: Info,
} as const;

export function ToastProvider({ children }: { children?: ReactNode }) {
  const [toasts, setToasts] = useState<ShownToast[]>([]);
  const nextId = useRef(1);
  const timers = useRef(new Map<number, ReturnType<typeof setTimeout>>());

  const dismissToast = useCallback((id: number) => {
    const timer = timers.current.get(id);
    if (timer !== undefined) clearTimeout(timer);
    timers.current.delete(id);
    setToasts((shown) => (shown.some((toast) => toast.id === id) ? shown.filter((toast) => toast.id !== id) : shown));
  }, []);

  const showToast = useCallback(
    (options: ToastOptions) => {
      const id = nextId.current++;
      const toast: ShownToast = { id, tone: options.tone ?? 'info', title: options.title, message: options.message };
      setToasts((shown) => [...shown, toast]);
      timers.current.set(
        id,
        setTimeout(() => dismissToast(id), toastLifetimeMs(options.durationMs)),
      );
      return id;
    },
    [dismissToast],
  );

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending.values()) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  const api = useMemo<ToastApi>(() => ({ showToast, dismissToast }), [showToast, dismissToast]);

  return (
    <ToastContext.Provider value={api}>
      {children}
      <section className="ui-toast-region" aria-live="polite" aria-label="Notifications">
        {toasts.map((toast) => {
          const Icon = toneIcons[toast.tone] ?? Info;
          return (
            <article key={toast.id} className={`ui-toast ui-toast--${toast.tone}`}>
              <div className="ui-toast__icon">
                <Icon size={19} aria-hidden="true" />
              </div>
              <div className="ui-toast__content">
                <strong>{toast.title}</strong>
                {toast.message ? <p>{toast.message}</p> : null}
              </div>
              <button type="button" className="ui-toast__dismiss" aria-label="Dismiss notification" onClick={() => dismissToast(toast.id)}>
                <X size={16} aria-hidden="true" />
              </button>
            </article>
          );
        })}
      </section>
    </ToastContext.Provider>
  );
}
