// The signed-update installation outlives the Settings page that started it: leaving the page
// and coming back shows it still running (with its progress), never a second "Install update".

import { create } from 'zustand';
import { installSignedUpdate, type UpdateInstallResult, type UpdateProgress } from './updateInstaller';

interface UpdateInstallState {
  installing: boolean;
  progress: UpdateProgress | null;
  // Starts an installation; resolves with its result, or null when one is already running.
  install: () => Promise<UpdateInstallResult | null>;
}

export const useUpdateInstallStore = create<UpdateInstallState>()((set, get) => ({
  installing: false,
  progress: null,
  async install() {
    if (get().installing) return null;
    set({ installing: true, progress: null });
    console.info('[Velmora Native Updater] User requested signed update installation.');
    const result = await installSignedUpdate((progress) => set({ progress }));
    // A relaunch follows a successful installation: the page stays "installing" until then.
    if (!(result.success && result.updateAvailable)) set({ installing: false });
    return result;
  },
}));
