export { CampaignOptimizationPanel, VISIBLE_FINDINGS } from './CampaignOptimizationPanel';
export type { CampaignOptimizationPanelProps } from './CampaignOptimizationPanel';
export { reviewCampaign, reviewFindings, textMeasures, htmlText, categoryTitle } from './campaignReview';
export { hasPostalAddress } from './postalAddress';
export { withSentMessage, type SentMessageSources } from './sentMessage';
export { reviewTextReport, reviewJsonReport, reviewFileName, fileSlug } from './reviewReport';
export { copyText } from './reviewFiles';
export type * from './reviewTypes';
export { CATEGORY_MAX, REVIEW_CATEGORIES } from './reviewTypes';
