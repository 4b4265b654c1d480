export { GoogleOAuthService } from './googleOAuthService';
export { MicrosoftOAuthService } from './microsoftOAuthService';
export { ZohoOAuthService } from './zohoOAuthService';
export type * from './types';
