// The origin of the release service, fixed when the interface layer is built: the build reads
// VITE_VELMORA_RELEASE_SERVICE_URL (test builds point it at a loopback server).

export const defaultReleaseServiceBaseUrl = 'https://releases.velmora.app';

// A configured value is used as given, less surrounding blanks and trailing slashes; it is never
// replaced by the default, so a mistyped test origin fails loudly instead of reaching outside.
export function resolveReleaseServiceBaseUrl(configured: unknown): string {
  if (typeof configured !== 'string' || configured.trim() === '') return defaultReleaseServiceBaseUrl;
  return configured.trim().replace(/\/+$/, '');
}

export const releaseServiceBaseUrl: string = resolveReleaseServiceBaseUrl(
  import.meta.env.VITE_VELMORA_RELEASE_SERVICE_URL,
);
