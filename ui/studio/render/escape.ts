// Text helpers of the e-mail renderer.

export function escapeStudioHtml(value: unknown): string {
  const text = value === undefined || value === null ? '' : String(value);
  return text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

export function finiteNumber(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

// A length in pixels: finite and not negative, else 0 ("-2" is written "0px").
export function pixelValue(value: unknown): string {
  return `${Math.max(0, finiteNumber(value))}px`;
}

// Link addresses that may appear in rendered output: web, mail and telephone links, in-page
// anchors, addresses without a scheme and merge tokens such as {{unsubscribe_url}}. Anything
// with another scheme (javascript:, data:, vbscript:, file:, ...) is refused. Browsers ignore
// tabs, line breaks and leading control characters inside a scheme, so those are removed first.
const LINK_SCHEMES = new Set(['http', 'https', 'mailto', 'tel']);

function schemeOf(value: string): string | null {
  // eslint-disable-next-line no-control-regex
  const compact = value.replace(/[\u0000-\u0020\u007f]/g, '');
  const match = /^([a-z][a-z0-9+.-]*):/i.exec(compact);
  return match ? match[1].toLowerCase() : null;
}

export function isSafeStudioLink(value: string | undefined | null): boolean {
  const trimmed = (value ?? '').trim();
  if (!trimmed) return true;
  const scheme = schemeOf(trimmed);
  return scheme === null || LINK_SCHEMES.has(scheme);
}

// Image sources additionally take embedded pictures (data:image/...).
export function isSafeStudioImageSource(value: string | undefined | null): boolean {
  const trimmed = (value ?? '').trim();
  if (!trimmed) return true;
  const scheme = schemeOf(trimmed);
  if (scheme === 'data') return /^data:image\//i.test(trimmed.replace(/[\u0000-\u0020\u007f]/g, ''));
  return scheme === null || scheme === 'http' || scheme === 'https';
}

export function safeLink(value: string | undefined | null): string {
  return isSafeStudioLink(value) ? (value ?? '') : '';
}

export function safeImageSource(value: string | undefined | null): string {
  return isSafeStudioImageSource(value) ? (value ?? '') : '';
}
