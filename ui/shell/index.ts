// The application shell's public surface for the other features.
export { navigationItems, navigationItem, type NavigationItem, type PageId } from './navigation';
export type { HomePageProps } from './HomeDashboard';
export type { PageComponents } from './pages';
export { PlaceholderModule } from './PlaceholderModule';
export { compareVersions } from './versions';
export {
  lenientReleaseIdentity,
  strictReleaseIdentity,
  type ReleaseArchitecture,
  type ReleaseIdentity,
  type ReleasePlatform,
} from './releaseIdentity';
export {
  invalidReleaseResponseCode,
  releaseNetworkErrorCode,
  releaseNotFoundCode,
  releaseProduct,
  requestLatestRelease,
  type ReleaseAnswer,
  type ReleaseChannel,
  type ReleaseInfo,
  type ReleaseQuery,
} from './releaseClient';
export { releaseServiceBaseUrl } from './releaseConfig';
export {
  useReleaseCheckStore,
  type ReleaseCheckInput,
  type ReleaseCheckState,
  type ReleaseCheckStatus,
} from './releaseCheckStore';
export { supportEmailAddress, velmoraWebsiteUrl } from './externalLinks';
export {
  installSignedUpdate,
  updateProgressPercent,
  type UpdateInstallResult,
  type UpdatePhase,
  type UpdateProgress,
} from './updateInstaller';
export { evaluateReleasePolicy, type ReleasePolicy, type ReleasePolicyStatus } from './releasePolicy';
