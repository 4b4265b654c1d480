// The warm-up planner's records: what it keeps per sender and what it computes from it.
import type { WarmupProfile } from '../../senders/types';

export type { WarmupProfile };

export type WarmupActivityType = 'profile-created' | 'enabled' | 'paused' | 'settings-updated';

export interface WarmupActivity {
  id: string;
  accountId: string;
  type: WarmupActivityType;
  message: string;
  createdAt: string;
}

export type WarmupRiskLevel = 'low' | 'medium' | 'high' | 'critical';
export type WarmupStage = 'paused' | 'at-risk' | 'cold' | 'warming' | 'healthy' | 'established';

export interface WarmupRisk {
  level: WarmupRiskLevel;
  code: string;
  title: string;
  message: string;
}

export interface WarmupScheduleDay {
  day: number;
  date: string;
  plannedVolume: number;
  stage: WarmupStage;
  note: string;
}

export interface WarmupPlan {
  stage: WarmupStage;
  reputationScore: number;
  healthScore: number;
  accountAgeDays: number;
  warmupDay: number;
  dailyTarget: number;
  remainingToday: number;
  progressPercent: number;
  riskLevel: WarmupRiskLevel;
  risks: WarmupRisk[];
  schedule: WarmupScheduleDay[];
  recommendation: string;
  nextMilestone: string;
  canIncreaseVolume: boolean;
}

// The fields `updateProfile` may change.
export type WarmupProfileChanges = Partial<Pick<WarmupProfile, 'enabled' | 'startVolume' | 'dailyIncrease' | 'maximumDailyTarget' | 'completedToday'>>;

export const WARMUP_STORAGE_KEY = 'velmora-warmup-engine-v2';
export const WARMUP_STORAGE_VERSION = 2;
export const WARMUP_ACTIVITY_LIMIT = 100;
