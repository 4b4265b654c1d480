import { create } from 'zustand';

// Storage problems the user must hear about: data set aside because it could not be read,
// saved data that could not be loaded (changes are then held back), and failed writes.
// The application frame shows these; each store keeps at most one notice of each kind.

export type StorageNoticeKind = 'kept-aside' | 'read-failed' | 'write-failed';

export interface StorageNotice {
  id: string;
  storeKey: string;
  kind: StorageNoticeKind;
  message: string;
  detail: string;
  at: string;
}

interface StorageNoticeState {
  notices: StorageNotice[];
  report: (notice: Omit<StorageNotice, 'id' | 'at'>) => void;
  resolve: (storeKey: string, kind: StorageNoticeKind) => void;
  dismiss: (id: string) => void;
}

export function storageNoticeId(storeKey: string, kind: StorageNoticeKind): string {
  return `${storeKey}#${kind}`;
}

export const useStorageNoticeStore = create<StorageNoticeState>()((set) => ({
  notices: [],
  report: (notice) =>
    set((state) => {
      const id = storageNoticeId(notice.storeKey, notice.kind);
      const entry: StorageNotice = { ...notice, id, at: new Date().toISOString() };
      return { notices: [entry, ...state.notices.filter((item) => item.id !== id)] };
    }),
  resolve: (storeKey, kind) =>
    set((state) => {
      const id = storageNoticeId(storeKey, kind);
      return state.notices.some((item) => item.id === id)
        ? { notices: state.notices.filter((item) => item.id !== id) }
        : state;
    }),
  dismiss: (id) =>
    set((state) =>
      state.notices.some((item) => item.id === id) ? { notices: state.notices.filter((item) => item.id !== id) } : state,
    ),
}));
