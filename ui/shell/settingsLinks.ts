// The settings page's external destinations and how it opens them.
import { errorText } from '../platform/bridge';
import { openExternalUrl } from '../platform/shell';
import { supportEmailAddress, velmoraWebsiteUrl } from './externalLinks';

export const settingsDestinations = {
  website: `${velmoraWebsiteUrl}/`,
  documentation: `${velmoraWebsiteUrl}/docs`,
  privacy: `${velmoraWebsiteUrl}/privacy`,
  terms: `${velmoraWebsiteUrl}/terms`,
  support: `mailto:${supportEmailAddress}?subject=Velmora%20Support`,
  supportFallback: `https://mail.google.com/mail/?view=cm&fs=1&to=${encodeURIComponent(supportEmailAddress)}&su=Velmora%20Support`,
} as const;

const openableSchemes = new Set(['https:', 'http:', 'mailto:']);

export type UrlOpener = (url: string) => Promise<void>;

// Opens an absolute https, http or mailto address with the system; the page's message afterwards.
export async function openSettingsDestination(url: string, label: string, open: UrlOpener = openExternalUrl): Promise<string> {
  try {
    let parsed: URL | null = null;
    try {
      parsed = new URL(url);
    } catch {
      parsed = null;
    }
    if (!parsed || !openableSchemes.has(parsed.protocol)) throw new Error('This destination uses an unsupported protocol.');
    await open(url);
    return `${label} opened successfully.`;
  } catch (error) {
    console.error('[Velmora] Could not open external destination', { label, error });
    const reason = errorText(error).trim();
    return reason !== '' ? `Could not open ${label.toLowerCase()}: ${reason}` : `Could not open ${label.toLowerCase()}.`;
  }
}

// "Contact support": the mail client, else a web-mail draft, else the address to write to.
export async function openSupportEmail(open: UrlOpener = openExternalUrl): Promise<string> {
  try {
    await open(settingsDestinations.support);
    return 'Your default email application was opened.';
  } catch (error) {
    console.warn('[Velmora] Default email application could not be opened. Using browser fallback.', error);
  }
  try {
    await open(settingsDestinations.supportFallback);
    return 'A support email draft was opened in your browser.';
  } catch (error) {
    console.error('[Velmora] Support email could not be opened.', error);
    return `Could not open an email application. Please email ${supportEmailAddress}.`;
  }
}

// "Manual download" of the settings page: the release's address as a destination "Release page".
export async function openReleaseDownload(downloadUrl: string | undefined, open: UrlOpener = openExternalUrl): Promise<string> {
  const url = (downloadUrl ?? '').trim();
  if (url === '') return 'No download URL was supplied for this release.';
  return openSettingsDestination(url, 'Release page', open);
}
