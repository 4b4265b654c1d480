// The sign-in wizards and the OAuth sender's edit dialog of the Sender Accounts page.
export { GoogleOAuthWizard } from './GoogleOAuthWizard';
export { MicrosoftOAuthWizard } from './MicrosoftOAuthWizard';
export { ZohoOAuthWizard } from './ZohoOAuthWizard';
export { OAuthAccountEditModal } from './OAuthAccountEditModal';
