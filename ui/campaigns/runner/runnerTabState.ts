import { create } from 'zustand';
import type { MonitorTab } from './runnerFigures';

// The monitor's chosen tab, kept while the application runs so that it survives closing and
// reopening the monitor (not persisted).
interface RunnerMonitorTabState {
  tab: MonitorTab;
  setTab: (tab: MonitorTab) => void;
}

export const useRunnerMonitorTab = create<RunnerMonitorTabState>((set) => ({
  tab: 'live',
  setTab: (tab) => set({ tab }),
}));
