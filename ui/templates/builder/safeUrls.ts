import { isUnsubscribeTag } from '../../kit';

// The addresses a rendered block may carry. A link keeps only http, https, mailto and tel
// addresses (and the unsubscribe tag the renderer fills, in either spelling); an image only http, https and inline
// image data. Anything else (javascript:, data:text/html, file:, relative paths) is dropped, so a
// layout file or a pasted address cannot turn a button into a script.

const LINK_SCHEMES = /^(https?:|mailto:|tel:)/i;
const IMAGE_SOURCES = /^(https?:|data:image\/)/i;

export function safeLinkUrl(url: string | undefined): string {
  const trimmed = (url ?? '').trim();
  if (LINK_SCHEMES.test(trimmed) || isUnsubscribeTag(trimmed)) return trimmed;
  return '';
}

export function safeImageUrl(url: string | undefined): string {
  const trimmed = (url ?? '').trim();
  return IMAGE_SOURCES.test(trimmed) ? trimmed : '';
}
