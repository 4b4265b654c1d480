// The HTML of a layout: each block as e-mail-safe markup (tables for sections, inline styles), in
// a centred frame at most 640 px wide with the rules that stack columns on narrow screens.
//
// The class names carry no product name: the editor refuses any template whose HTML holds it.
//
// Every text and every attribute value a user or a layout file supplies is escaped; only the
// custom HTML block's markup goes in as it is, which is what that block is for.

import type { BrandKit, BuilderBlock } from './builderTypes';
import { safeImageUrl, safeLinkUrl } from './safeUrls';

export const BUILDER_RESPONSIVE_STYLE =
  '@media only screen and (max-width:620px){.email-stack-column{display:block!important;width:100%!important;box-sizing:border-box!important;margin-bottom:10px!important}.email-hide-mobile{display:none!important}}';

// "&", "<", ">" and the double quote; the apostrophe stays.
export function escapeBuilderText(value: string | undefined): string {
  return (value ?? '').replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

function withBreaks(value: string | undefined): string {
  return escapeBuilderText(value).replace(/\r\n|\r|\n/g, '<br>');
}

// A pixel figure from a stored block: anything that is not a finite number counts as `fallback`.
function px(value: unknown, fallback = 0): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

function fontOf(kit: BrandKit): string {
  return escapeBuilderText(kit.fontFamily.trim() === '' ? 'Arial, sans-serif' : kit.fontFamily);
}

// The spacer's height: its content as a number, 24 when it is none, at least 8.
export function spacerHeight(content: string): number {
  const trimmed = content.trim();
  const height = trimmed === '' ? Number.NaN : Number(trimmed);
  return Math.max(8, Number.isFinite(height) ? height : 24);
}

export function renderBuilderBlockHtml(block: BuilderBlock, kit: BrandKit): string {
  const e = escapeBuilderText;
  const font = fontOf(kit);
  const align = e(block.alignment);
  const background = e(block.backgroundColor);
  const text = e(block.textColor);
  const accent = e(block.accentColor);
  const padding = px(block.padding);
  const radius = px(block.borderRadius);
  const size = px(block.fontSize, 16);
  const hideClass = block.hideMobile ? ' email-hide-mobile' : '';
  const hideStyle = block.hideDesktop ? 'display:none;' : '';
  const blockClass = `email-block${hideClass}`;
  const boxStyle = [
    `text-align:${align}`,
    block.backgroundColor ? `background:${background}` : '',
    padding > 0 ? `padding:${padding}px` : '',
    radius > 0 ? `border-radius:${radius}px` : '',
    hideStyle,
  ]
    .filter((part) => part !== '')
    .join(';');
  const decoration = `${block.bold ? 'font-weight:700;' : ''}${block.italic ? 'font-style:italic;' : ''}${block.underline ? 'text-decoration:underline;' : ''}`;
  const link = e(safeLinkUrl(block.url) || '#');
  const table = (style: string, row: string) =>
    `<table class="${blockClass}" role="presentation" width="100%" cellspacing="0" cellpadding="0" style="${style}"><tr>${row}</tr></table>`;
  const cell = (inner: string) => `<td align="${align}" style="padding:${padding}px;font-family:${font};color:${text};">${inner}</td>`;
  const sectionStyle = `${hideStyle}background:${background};border-radius:${radius}px;`;

  switch (block.type) {
    case 'heading':
      return `<div class="${blockClass}" style="${boxStyle}"><h2 style="margin:0;font-family:${font};font-size:${size}px;line-height:1.25;color:${text};${decoration}">${e(block.content)}</h2></div>`;
    case 'paragraph':
      return `<div class="${blockClass}" style="${boxStyle}"><p style="margin:0;font-family:${font};font-size:${size}px;line-height:1.65;color:${text};${decoration}">${withBreaks(block.content)}</p></div>`;
    case 'button': {
      const buttonDecoration = `${block.italic ? 'font-style:italic;' : ''}${block.underline ? 'text-decoration:underline;' : ''}`;
      return `<div class="${blockClass}" style="text-align:${align};padding:8px 0;${hideStyle}"><a href="${link}" style="display:inline-block;padding:${padding}px ${Math.max(padding + 8, 20)}px;border-radius:${radius}px;background:${background};color:${text};text-decoration:none;font-family:${font};font-size:${size}px;font-weight:700;${buttonDecoration}">${e(block.content)}</a></div>`;
    }
    case 'image':
      return `<div class="${blockClass}" style="${boxStyle}"><img src="${e(safeImageUrl(block.url))}" alt="${e(block.alt)}" style="display:inline-block;width:100%;max-width:640px;height:auto;border:0;border-radius:${radius}px;"></div>`;
    case 'divider':
      return `<div class="${blockClass}" style="${boxStyle}"><hr style="border:0;border-top:1px solid ${text};margin:0;"></div>`;
    case 'spacer': {
      const height = spacerHeight(block.content);
      return `<div class="${blockClass}" style="height:${height}px;line-height:${height}px;${hideStyle}">&nbsp;</div>`;
    }
    case 'html':
      return block.content;
    case 'header': {
      const logo = safeImageUrl(block.url);
      const mark = logo
        ? `<img src="${e(logo)}" alt="${e(block.content)}" style="display:block;max-width:160px;max-height:58px;margin:0 auto 10px;border:0;">`
        : `<strong style="font-size:22px;">${e(block.content)}</strong>`;
      return table(sectionStyle, cell(`${mark}<div style="margin-top:6px;font-size:13px;opacity:.72;">${e(block.secondaryContent)}</div>`));
    }
    case 'hero':
      return table(
        sectionStyle,
        cell(
          `<h1 style="margin:0 0 14px;font-size:${size}px;line-height:1.15;color:${text};">${e(block.content)}</h1>` +
            `<p style="margin:0 0 22px;font-size:16px;line-height:1.6;color:${text};">${e(block.secondaryContent)}</p>` +
            `<a href="${link}" style="display:inline-block;padding:12px 22px;border-radius:8px;background:${accent};color:#26201f;text-decoration:none;font-weight:700;">${e(block.tertiaryContent || 'Learn more')}</a>`,
        ),
      );
    case 'cta':
      return table(
        sectionStyle,
        cell(
          `<h2 style="margin:0 0 10px;font-size:${size}px;color:${text};">${e(block.content)}</h2>` +
            `<p style="margin:0 0 18px;line-height:1.6;">${e(block.secondaryContent)}</p>` +
            `<a href="${link}" style="display:inline-block;padding:11px 20px;border-radius:8px;background:${accent};color:#26201f;text-decoration:none;font-weight:700;">${e(block.tertiaryContent || 'Continue')}</a>`,
        ),
      );
    case 'card':
      return table(
        `${hideStyle}background:${background};border:1px solid #e7dfd8;border-radius:${radius}px;`,
        cell(`<h3 style="margin:0 0 10px;font-size:${size}px;">${e(block.content)}</h3><p style="margin:0;line-height:1.65;">${e(block.secondaryContent)}</p>`),
      );
    case 'two-column':
    case 'three-column': {
      const three = block.type === 'three-column';
      const column = (inner: string) =>
        `<td class="email-stack-column" width="${three ? '33.33%' : '50%'}" valign="top" style="padding:${padding}px;background:${background};border:1px solid #e7dfd8;border-radius:${radius}px;font-family:${font};color:${text};">${inner}</td>`;
      const gap = `<td width="${three ? '10' : '12'}"></td>`;
      const cells = three
        ? [e(block.content), e(block.secondaryContent), e(block.tertiaryContent)]
        : [withBreaks(block.content), withBreaks(block.secondaryContent)];
      return table(hideStyle, cells.map(column).join(gap));
    }
    case 'footer':
      return table(
        `${hideStyle}background:${background};`,
        `<td align="${align}" style="padding:${padding}px;font-family:${font};font-size:${size}px;line-height:1.6;color:${text};"><strong>${e(block.content)}</strong><br>${withBreaks(block.secondaryContent)}<br><a href="{{unsubscribeUrl}}" style="color:${accent};">${e(block.tertiaryContent || 'Unsubscribe')}</a></td>`,
      );
  }
}

export function renderBuilderHtml(blocks: readonly BuilderBlock[], kit: BrandKit): string {
  const background = escapeBuilderText(kit.backgroundColor);
  const body = blocks.map((block) => renderBuilderBlockHtml(block, kit)).join('\n');
  return (
    `<style>${BUILDER_RESPONSIVE_STYLE}</style>\n` +
    `<table role="presentation" width="100%" cellspacing="0" cellpadding="0" style="background:${background};"><tr><td align="center">` +
    `<table role="presentation" width="100%" cellspacing="0" cellpadding="0" style="max-width:640px;background:${background};"><tr><td>` +
    body +
    '</td></tr></table></td></tr></table>'
  );
}
