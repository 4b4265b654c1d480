export { CampaignAnalyticsPanel, type CampaignAnalyticsPanelProps } from './CampaignAnalyticsPanel';
export { campaignAnalytics, formatAnalyticsDuration, type CampaignAnalytics } from './campaignAnalyticsFigures';
export { analyticsCsv, analyticsSlug } from './campaignAnalyticsExports';
import './campaignAnalytics.css';
