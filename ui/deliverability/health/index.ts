export { SenderHealthPage } from './SenderHealthPage';
export { buildSenderHealthReport, senderHealthMetrics, linkedCampaigns, standInWarmupProfile, stageLabel, pct } from './senderHealth';
export type { SenderHealthReport, SenderHealthMetrics, SenderDiagnostic, SenderHealthLevel, DiagnosticCategory, DiagnosticStatus } from './senderHealth';
export { healthSummary, visibleHealthEntries, HEALTH_FILTERS, LEVEL_LABELS } from './healthView';
export type { HealthFilter, HealthEntry, HealthSummary } from './healthView';
