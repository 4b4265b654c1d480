// The campaign runner's settings and one job per campaign that has run, persisted so that a run
// going on when the application closed is found again and marked interrupted. A stored state of
// another version is not used (it is kept aside and the store starts from its defaults).

import { createPersistedStore, isPlainObject, keyValueStateStorage, UnusableStoredState, type Checked, type PersistedStore, type SyncTextStorage } from '../platform/storage';
import {
  completedJob,
  failedJob,
  interruptedJob,
  isLiveJob,
  isStoredRunnerJob,
  loadedRunnerSettings,
  normalizeRunnerSettings,
  pausedJob,
  progressedJob,
  startedJob,
} from './runnerJobs';
import {
  DEFAULT_RUNNER_SETTINGS,
  RUNNER_STORAGE_KEY,
  RUNNER_STORAGE_VERSION,
  type PauseReason,
  type RunnerJob,
  type RunnerProgress,
  type RunnerSettings,
} from './runnerTypes';

export interface RunnerPersistedState {
  settings: RunnerSettings;
  jobs: Record<string, RunnerJob>;
}

export interface CampaignRunnerState extends RunnerPersistedState {
  updateSettings: (settings: RunnerSettings) => void;
  resetSettings: () => void;
  startJob: (campaignId: string, totalRecipients: number) => void;
  updateJobProgress: (campaignId: string, progress: RunnerProgress) => void;
  pauseJob: (campaignId: string, reason?: PauseReason, message?: string | null) => void;
  completeJob: (campaignId: string, message?: string | null) => void;
  failJob: (campaignId: string, message: string) => void;
  // The ids of the campaigns whose jobs were starting or running.
  markInterruptedJobs: () => string[];
}

function checkRunnerState(state: Record<string, unknown>): Checked<RunnerPersistedState> {
  const checked: Partial<RunnerPersistedState> = {};
  const rejected: unknown[] = [];
  if (state.settings !== undefined) {
    if (isPlainObject(state.settings)) checked.settings = state.settings as unknown as RunnerSettings;
    else rejected.push({ settings: state.settings });
  }
  if (state.jobs !== undefined) {
    if (!isPlainObject(state.jobs)) throw new UnusableStoredState('The stored "jobs" is not a map of jobs.');
    const jobs: Record<string, RunnerJob> = {};
    for (const [campaignId, job] of Object.entries(state.jobs)) {
      if (isStoredRunnerJob(job)) jobs[campaignId] = job;
      else rejected.push(job);
    }
    checked.jobs = jobs;
  }
  return { state: checked, rejected };
}

export function createCampaignRunnerStore(storage: SyncTextStorage = keyValueStateStorage): PersistedStore<CampaignRunnerState> {
  return createPersistedStore<CampaignRunnerState, RunnerPersistedState>(
    (set, get) => {
      // Replaces the job of `campaignId` by `change(job)`; a campaign without a job changes nothing.
      // A job's progress figures (moved after every save of a run) are written with the next
      // change, a moment later or at a flush or quit: the delivery report holds what was sent.
      const changeJob = (campaignId: string, change: (job: RunnerJob) => RunnerJob, progressOnly = false) =>
        set(
          (state) => (Object.hasOwn(state.jobs, campaignId) ? { jobs: { ...state.jobs, [campaignId]: change(state.jobs[campaignId]) } } : state),
          progressOnly ? { deferWrite: true } : undefined,
        );

      return {
        settings: { ...DEFAULT_RUNNER_SETTINGS },
        jobs: {},
        updateSettings(settings) {
          const normal = normalizeRunnerSettings(settings);
          set({ settings: normal });
        },
        resetSettings() {
          set({ settings: { ...DEFAULT_RUNNER_SETTINGS } });
        },
        startJob(campaignId, totalRecipients) {
          const at = new Date().toISOString();
          set((state) => {
            const previous = Object.hasOwn(state.jobs, campaignId) ? state.jobs[campaignId] : undefined;
            return { jobs: { ...state.jobs, [campaignId]: startedJob(previous, campaignId, totalRecipients, at) } };
          });
        },
        updateJobProgress(campaignId, progress) {
          const at = new Date().toISOString();
          changeJob(campaignId, (job) => progressedJob(job, progress, at), true);
        },
        pauseJob(campaignId, reason = 'user', message = null) {
          const at = new Date().toISOString();
          changeJob(campaignId, (job) => pausedJob(job, reason, message, at));
        },
        completeJob(campaignId, message = null) {
          const at = new Date().toISOString();
          changeJob(campaignId, (job) => completedJob(job, message, at));
        },
        failJob(campaignId, message) {
          const at = new Date().toISOString();
          changeJob(campaignId, (job) => failedJob(job, message, at));
        },
        markInterruptedJobs() {
          const at = new Date().toISOString();
          const interrupted = Object.entries(get().jobs).filter(([, job]) => isLiveJob(job)).map(([campaignId]) => campaignId);
          if (interrupted.length === 0) return [];
          set((state) => {
            const jobs: Record<string, RunnerJob> = {};
            for (const [campaignId, job] of Object.entries(state.jobs)) jobs[campaignId] = isLiveJob(job) ? interruptedJob(job, at) : job;
            return { jobs };
          });
          return interrupted;
        },
      };
    },
    {
      name: RUNNER_STORAGE_KEY,
      version: RUNNER_STORAGE_VERSION,
      label: 'campaign runner settings',
      backend: { kind: 'key-value', storage },
      partialize: (state) => ({ settings: state.settings, jobs: state.jobs }),
      check: checkRunnerState,
      merge: (stored, current) => ({
        ...current,
        settings: loadedRunnerSettings(stored.settings),
        jobs: stored.jobs ?? current.jobs,
      }),
    },
  );
}

export const useCampaignRunnerStore = createCampaignRunnerStore();
