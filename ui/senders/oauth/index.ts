// Signing senders in with their mail provider: the providers' OAuth services, the sign-in flow
// guard and the OAuth sender records.
export { GoogleOAuthService } from './googleOAuthService';
export { MicrosoftOAuthService } from './microsoftOAuthService';
export { ZohoOAuthService } from './zohoOAuthService';
export type * from './types';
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
