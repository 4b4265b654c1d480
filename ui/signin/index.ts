export { GoogleOAuthService } from './googleOAuthService';
export { MicrosoftOAuthService } from './microsoftOAuthService';
export { ZohoOAuthService } from './zohoOAuthService';
export type * from './types';
export { GoogleOAuthWizard } from './components/GoogleOAuthWizard';
export { MicrosoftOAuthWizard } from './components/MicrosoftOAuthWizard';
export { ZohoOAuthWizard } from './components/ZohoOAuthWizard';
export { OAuthAccountEditModal } from './components/OAuthAccountEditModal';
export {
  zohoDataCentreRegions,
  oauthSenderColors,
  oauthAccountInputFrom,
  senderSaveRefusals,
  isOAuthProvider,
  reconnectOAuthSender,
  checkGoogleClientFile,
  oauthSettingsFieldsOf,
  oauthSettingsUpdateFrom,
} from './oauthSenders';
export { signInFlowRunning, signInAlreadyRunning } from './signInFlows';
export type { OAuthConnectionResult, ReconnectOutcome, ZohoDataCentreRegion, OAuthSettingsFields } from './oauthSenders';
