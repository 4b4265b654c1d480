import { openExternalUrl } from '../platform/shell';

export const velmoraWebsiteUrl = 'https://velmora.app';
export const supportEmailAddress = 'support@velmora.app';

// The sidebar's support link: a new e-mail to support, else the contact page.
export const sidebarSupportMailto = `mailto:${supportEmailAddress}?subject=Velmora%20Desktop%20Support`;
export const contactPageUrl = `${velmoraWebsiteUrl}/contact`;

// Opens a new support e-mail in the mail client, falling back to the contact page. Failures go
// to the console only; the user is shown nothing.
export async function openSidebarSupport(open: (url: string) => Promise<void> = openExternalUrl): Promise<void> {
  try {
    await open(sidebarSupportMailto);
    return;
  } catch (error) {
    console.warn('[Velmora] Default email application could not be opened.', error);
  }
  try {
    await open(contactPageUrl);
  } catch (error) {
    console.error('[Velmora] Support destination could not be opened.', error);
  }
}
