export { WarmupPage } from './WarmupPage';
export { useWarmupStore, createWarmupStore, checkWarmupState } from './warmupStore';
export type { WarmupState, WarmupPersistedState } from './warmupStore';
export { computeWarmupPlan, newWarmupProfile, defaultMaximumDailyTarget, nearest, clamp, daysSince, utcDateKey } from './warmupPlan';
export { warmupCards, warmupSummary, titleCase, scheduleDateLabel } from './warmupView';
export type * from './warmupTypes';
export { WARMUP_STORAGE_KEY, WARMUP_STORAGE_VERSION, WARMUP_ACTIVITY_LIMIT } from './warmupTypes';
