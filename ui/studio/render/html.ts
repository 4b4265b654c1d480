// The e-mail HTML of a studio document: a table layout with inline styles and one responsive
// rule that stacks columns below 600 px. The document is rendered as written (variable tokens
// stay), hidden blocks give nothing, and every value placed in an attribute is escaped.

import { socialLinksForDisplay } from '../model/blocks';
import type { StudioBlock, StudioDocument } from '../model/types';
import { escapeStudioHtml as esc, finiteNumber, pixelValue as px, safeImageSource, safeLink } from './escape';
import { sanitizeStudioLinkLabel, sanitizeStudioRichText } from './sanitize';

const TABLE_ATTRIBUTES = 'role="presentation" width="100%" cellspacing="0" cellpadding="0" border="0"';

function table(inner: string, style?: string): string {
  const styleAttribute = style === undefined ? '' : ` style="${esc(style)}"`;
  return `<table ${TABLE_ATTRIBUTES}${styleAttribute}>${inner}</table>`;
}

function cell(block: StudioBlock, inner: string): string {
  return `<tr><td style="${esc(studioBlockStyleText(block))}">${inner}</td></tr>`;
}

export function studioBlockStyleText(block: StudioBlock): string {
  const { style } = block;
  const { typography: type, padding, margin, border } = style;
  const sides = (spacing: typeof padding) => `${px(spacing.top)} ${px(spacing.right)} ${px(spacing.bottom)} ${px(spacing.left)}`;
  const parts = [
    `background-color:${style.backgroundColor}`,
    `color:${type.color}`,
    `font-family:${type.fontFamily}`,
    `font-size:${px(type.fontSize)}`,
    `font-weight:${type.fontWeight}`,
    `line-height:${type.lineHeight}`,
    `letter-spacing:${px(type.letterSpacing)}`,
    `text-align:${type.align}`,
    `padding:${sides(padding)}`,
    `margin:${sides(margin)}`,
  ];
  if (finiteNumber(border.width) > 0) parts.push(`border:${border.width}px ${border.style} ${border.color}`);
  parts.push(`border-radius:${px(border.radius)}`, `width:${style.width}`);
  if (style.maxWidth !== undefined && style.maxWidth !== 0) parts.push(`max-width:${px(style.maxWidth)}`);
  parts.push('box-sizing:border-box');
  return parts.join(';');
}

function content(block: StudioBlock): string {
  return sanitizeStudioRichText(block.content ?? '');
}

function childrenHtml(block: StudioBlock): string {
  return (block.children ?? []).map(renderStudioBlockHtml).join('');
}

function columnsHtml(block: StudioBlock): string {
  const children = block.children ?? [];
  const width = Math.floor(100 / Math.max(children.length, 1));
  const columns = children
    .map((child) => `<td valign="top" width="${width}%" class="studio-email-column" style="padding:4px">${table(renderStudioBlockHtml(child))}</td>`)
    .join('');
  return cell(block, table(`<tr>${columns}</tr>`));
}

function buttonHtml(block: StudioBlock): string {
  const { padding, border, typography: type } = block.style;
  const radius = finiteNumber(border.radius) === 0 ? 8 : border.radius;
  const tdStyle = `padding:${px(padding.top)} ${px(padding.right)};text-align:${type.align}`;
  const linkStyle =
    `display:inline-block;padding:13px 22px;background:#7f1d1d;color:${type.color};font-family:${type.fontFamily};` +
    `font-size:${px(type.fontSize)};font-weight:${type.fontWeight};text-decoration:none;border-radius:${px(radius)}`;
  const label = sanitizeStudioLinkLabel(block.content ?? '');
  return `<tr><td style="${esc(tdStyle)}"><a href="${esc(safeLink(block.href))}" style="${esc(linkStyle)}">${label}</a></td></tr>`;
}

function imageHtml(block: StudioBlock): string {
  const style = `display:block;width:100%;max-width:100%;height:auto;border-radius:${px(block.style.border.radius)}`;
  const image = `<img src="${esc(safeImageSource(block.src))}" alt="${esc(block.alt ?? '')}" width="100%" style="${esc(style)}">`;
  const href = safeLink(block.href);
  return cell(block, href ? `<a href="${esc(href)}">${image}</a>` : image);
}

function dividerHtml(block: StudioBlock): string {
  const { border } = block.style;
  const line = `border-top:${Math.max(1, finiteNumber(border.width))}px ${border.style} ${border.color};font-size:0;line-height:0`;
  return cell(block, `<div style="${esc(line)}">&nbsp;</div>`);
}

function spacerHtml(block: StudioBlock): string {
  const height = finiteNumber(block.style.padding.top) + finiteNumber(block.style.padding.bottom);
  return `<tr><td height="${esc(height)}" style="font-size:0;line-height:0">&nbsp;</td></tr>`;
}

function socialHtml(block: StudioBlock): string {
  const type = block.style.typography;
  const linkStyle =
    `display:inline-block;margin:4px 6px;padding:9px 14px;border:1px solid ${type.color};border-radius:999px;color:${type.color};` +
    `text-decoration:none;font-family:${type.fontFamily};font-size:${type.fontSize}px;font-weight:${type.fontWeight}`;
  const links = socialLinksForDisplay(block)
    .filter((link) => link.enabled && (link.url ?? '').trim() !== '' && safeLink(link.url.trim()) !== '')
    .map((link) => `<a href="${esc(link.url.trim())}" target="_blank" rel="noopener noreferrer" style="${esc(linkStyle)}">${esc(link.label)}</a>`)
    .join('');
  return `<tr><td style="${esc(`${studioBlockStyleText(block)};text-align:${type.align}`)}">${links}</td></tr>`;
}

// One block as a table row, or empty text for a hidden block or an unknown kind.
export function renderStudioBlockHtml(block: StudioBlock): string {
  if (block.hidden) return '';
  switch (block.type) {
    case 'section':
      return cell(block, table(childrenHtml(block)));
    case 'columns':
      return columnsHtml(block);
    case 'heading':
      return cell(block, `<div style="margin:0;font:inherit;color:inherit">${content(block)}</div>`);
    case 'text':
    case 'footer':
      return cell(block, content(block));
    case 'button':
      return buttonHtml(block);
    case 'image':
      return imageHtml(block);
    case 'divider':
      return dividerHtml(block);
    case 'spacer':
      return spacerHtml(block);
    case 'social':
      return socialHtml(block);
    default:
      return '';
  }
}

export const STUDIO_RESPONSIVE_RULE = [
  '@media only screen and (max-width: 600px) {',
  '  .studio-email-column {',
  '    display:block !important;',
  '    width:100% !important;',
  '  }',
  '}',
];

export function renderStudioHtml(document: StudioDocument): string {
  const { settings } = document;
  return [
    '<!doctype html>',
    '<html lang="en">',
    '<head>',
    '<meta charset="utf-8">',
    '<meta name="viewport" content="width=device-width,initial-scale=1">',
    '<meta name="x-apple-disable-message-reformatting">',
    `<title>${esc(document.name)}</title>`,
    '<style>',
    ...STUDIO_RESPONSIVE_RULE,
    '</style>',
    '</head>',
    `<body style="${esc(`margin:0;padding:0;background:${settings.backgroundColor}`)}">`,
    `<div style="display:none;max-height:0;overflow:hidden;opacity:0">${esc(settings.preheader)}</div>`,
    `<table ${TABLE_ATTRIBUTES} style="${esc(`background:${settings.backgroundColor}`)}">`,
    '<tr><td align="center" style="padding:24px 12px">',
    `<table ${TABLE_ATTRIBUTES} style="${esc(`width:100%;max-width:${settings.width}px;background:${settings.contentBackgroundColor}`)}">`,
    document.blocks.map(renderStudioBlockHtml).join(''),
    '</table>',
    '</td></tr>',
    '</table>',
    '</body>',
    '</html>',
  ].join('\n');
}
