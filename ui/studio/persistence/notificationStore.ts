// The studio's notifications: at most four at once, each closing itself 4.2 s after it is shown.

import { create } from 'zustand';

export type StudioNotificationTone = 'success' | 'error' | 'warning' | 'info';

export interface StudioNotification {
  id: string;
  tone: StudioNotificationTone;
  title: string;
  message?: string;
  createdAt: number;
}

export const STUDIO_NOTIFICATION_LIFETIME_MS = 4200;
export const STUDIO_NOTIFICATION_LIMIT = 4;

interface StudioNotificationState {
  notifications: StudioNotification[];
  notify: (tone: StudioNotificationTone | undefined, title: string, message?: string) => string;
  dismiss: (id: string) => void;
}

const timers = new Map<string, ReturnType<typeof setTimeout>>();

export const useStudioNotificationStore = create<StudioNotificationState>()((set, get) => ({
  notifications: [],
  notify(tone, title, message) {
    const id = `studio-notification-${Date.now()}-${Math.random().toString(36).slice(2, 8)}`;
    const notification: StudioNotification = { id, tone: tone ?? 'info', title, createdAt: Date.now() };
    if (message !== undefined) notification.message = message;
    const kept = get().notifications.slice(-(STUDIO_NOTIFICATION_LIMIT - 1));
    for (const dropped of get().notifications.filter((entry) => !kept.includes(entry))) {
      clearTimeout(timers.get(dropped.id));
      timers.delete(dropped.id);
    }
    set({ notifications: [...kept, notification] });
    timers.set(
      id,
      setTimeout(() => get().dismiss(id), STUDIO_NOTIFICATION_LIFETIME_MS),
    );
    return id;
  },
  dismiss(id) {
    clearTimeout(timers.get(id));
    timers.delete(id);
    set({ notifications: get().notifications.filter((entry) => entry.id !== id) });
  },
}));

export function notifyStudio(tone: StudioNotificationTone | undefined, title: string, message?: string): string {
  return useStudioNotificationStore.getState().notify(tone, title, message);
}
