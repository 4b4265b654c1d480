export { CampaignAnalyticsPanel, type CampaignAnalyticsPanelProps } from './CampaignAnalyticsPanel';
export { campaignAnalytics, formatAnalyticsDuration, type CampaignAnalytics } from './analyticsFigures';
export { analyticsCsv, analyticsSlug } from './analyticsExports';
import './analytics.css';
