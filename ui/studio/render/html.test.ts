import { describe, expect, it } from 'vitest';
import { createDefaultStudioDocument, createStudioBlock } from '../model/blocks';
import type { StudioBlock, StudioDocument } from '../model/types';
import { escapeStudioHtml, isSafeStudioImageSource, isSafeStudioLink, pixelValue } from './escape';
import { renderStudioBlockHtml, renderStudioHtml, studioBlockStyleText } from './html';
import { sanitizeStudioRichText } from './sanitize';
import { renderStudioText } from './text';

function doc(blocks: StudioBlock[], settings: Partial<StudioDocument['settings']> = {}): StudioDocument {
  const base = createDefaultStudioDocument();
  return { ...base, blocks, settings: { ...base.settings, ...settings } };
}

function block(type: StudioBlock['type'], fields: Partial<StudioBlock> = {}): StudioBlock {
  return { ...createStudioBlock(type), ...fields };
}

describe('text helpers', () => {
  it.each([
    ['a & "b" <c> \'d\'', 'a &amp; &quot;b&quot; &lt;c&gt; \'d\''],
    [undefined, ''],
    ['&lt;', '&amp;lt;'],
  ])('escapes %j', (value, escaped) => {
    expect(escapeStudioHtml(value)).toBe(escaped);
  });

  it.each([[12, '12px'], [-2, '0px'], [Number.NaN, '0px'], [1.5, '1.5px']])('writes %d as %s', (value, text) => {
    expect(pixelValue(value)).toBe(text);
  });

  it.each([
    ['https://example.com', true],
    ['MAILTO:a@b.c', true],
    ['tel:+1555', true],
    ['{{unsubscribe_url}}', true],
    ['#top', true],
    ['javascript:alert(1)', false],
    [' JaVa\tScRiPt:alert(1)', false],
    ['data:text/html,<script>x</script>', false],
    ['vbscript:x', false],
  ])('treats link %j as safe: %s', (link, safe) => {
    expect(isSafeStudioLink(link)).toBe(safe);
  });

  it.each([
    ['data:image/png;base64,AAAA', true],
    ['https://cdn.example.com/a.png', true],
    ['data:text/html;base64,AAAA', false],
    ['javascript:x', false],
  ])('treats image source %j as safe: %s', (src, safe) => {
    expect(isSafeStudioImageSource(src)).toBe(safe);
  });
});

describe('rich text sanitising', () => {
  it.each([
    ['<h1>Hi</h1><script>x</script>', 'Hix'],
    ['<p style="color:red; text-align:center">a</p>', '<p style="text-align:center">a</p>'],
    ['<span style="color:red">a</span>', '<span>a</span>'],
    // A link may take the colour of the text around it, and no other.
    ['<a href="{{unsubscribe_url}}" style="color: inherit; background:red">u</a>', '<a href="{{unsubscribe_url}}" style="color: inherit">u</a>'],
    ['<a style="color:inherit !important;color:#00f">u</a>', '<a>u</a>'],
    ['<a href="javascript:alert(1)" target="_blank" onclick="x()">go</a>', '<a target="_blank">go</a>'],
    ['<a href="https://x.test" rel="noopener" class="c">go</a>', '<a href="https://x.test" rel="noopener">go</a>'],
    ['<img src=x onerror="alert(1)"><b>bold</b>', '<b>bold</b>'],
    ['<section><table><tr><td><em>deep</em></td></tr></table></section>', '<em>deep</em>'],
    ['a <!-- note --> b', 'a <!-- note --> b'],
    ['<svg><foreignObject><i onmouseover="x">t</i></foreignObject></svg>', '<i>t</i>'],
    ['1 &lt; 2', '1 &lt; 2'],
  ])('%j becomes %j', (input, output) => {
    expect(sanitizeStudioRichText(input)).toBe(output);
  });
});

describe('block markup', () => {
  it('writes the style text in its fixed order', () => {
    const text = block('text');
    text.style.typography.letterSpacing = -1;
    text.style.border = { width: 2, style: 'dashed', color: '#111111', radius: 4 };
    text.style.maxWidth = 320;
    expect(studioBlockStyleText(text)).toBe(
      'background-color:transparent;color:#4b5563;font-family:Arial, Helvetica, sans-serif;font-size:16px;font-weight:400;' +
        'line-height:1.65;letter-spacing:0px;text-align:left;padding:12px 16px 12px 16px;margin:0px 0px 0px 0px;' +
        'border:2px dashed #111111;border-radius:4px;width:100%;max-width:320px;box-sizing:border-box',
    );
  });

  it('a link inside a button label exports as its text, never as a link inside the button link', () => {
    const button = block('button', { content: 'Buy <a href="https://shop.test/">now</a> <b>today</b>', href: 'https://x.test/' });
    const html = renderStudioBlockHtml(button);
    expect(html.match(/<a\b/g)).toHaveLength(1);
    expect(html).toContain('>Buy now <b>today</b></a>');
    expect(html).not.toContain('shop.test');
  });

  it('renders a button with the fixed face colour and a radius of 8 for 0', () => {
    const button = block('button', { content: 'Go', href: 'https://x.test/?a=1&b="2"' });
    button.style.border.radius = 0;
    expect(renderStudioBlockHtml(button)).toBe(
      '<tr><td style="padding:16px 16px;text-align:center"><a href="https://x.test/?a=1&amp;b=&quot;2&quot;" style="display:inline-block;' +
        'padding:13px 22px;background:#7f1d1d;color:#ffffff;font-family:Arial, Helvetica, sans-serif;font-size:16px;font-weight:700;' +
        'text-decoration:none;border-radius:8px">Go</a></td></tr>',
    );
  });

  it('drops unsafe link and image addresses', () => {
    const button = block('button', { href: 'javascript:alert(1)' });
    expect(renderStudioBlockHtml(button)).toContain('<a href=""');
    const image = block('image', { src: 'data:text/html,x', href: 'javascript:x', alt: 'A "q"' });
    const html = renderStudioBlockHtml(image);
    expect(html).toContain('<img src="" alt="A &quot;q&quot;" width="100%"');
    expect(html).not.toContain('<a ');
  });

  it('links an image only when it has an address', () => {
    expect(renderStudioBlockHtml(block('image', { href: 'https://x.test' }))).toMatch(/<a href="https:\/\/x.test"><img [^>]+><\/a>/);
    expect(renderStudioBlockHtml(block('image', { href: '' }))).not.toContain('<a ');
  });

  it('gives columns equal widths, hidden children an empty inner table', () => {
    const columns = block('columns', { children: [block('text'), block('text', { hidden: true }), block('text')] });
    const html = renderStudioBlockHtml(columns);
    expect(html.match(/width="33%"/g)).toHaveLength(3);
    expect(html).toContain('<td valign="top" width="33%" class="studio-email-column" style="padding:4px"><table role="presentation" width="100%" cellspacing="0" cellpadding="0" border="0"></table></td>');
    expect(renderStudioBlockHtml(block('columns', { children: [] }))).toContain('<table role="presentation" width="100%" cellspacing="0" cellpadding="0" border="0"><tr></tr></table>');
  });

  it('renders spacers as a bare-height row and dividers as a top border', () => {
    const spacer = block('spacer');
    spacer.style.padding = { top: 0, right: 0, bottom: 0, left: 0 };
    expect(renderStudioBlockHtml(spacer)).toBe('<tr><td height="0" style="font-size:0;line-height:0">&nbsp;</td></tr>');
    const divider = block('divider');
    divider.style.border.width = 0;
    expect(renderStudioBlockHtml(divider)).toContain('<div style="border-top:1px solid #e5e7eb;font-size:0;line-height:0">&nbsp;</div>');
  });

  it('renders enabled social links that have an address, escaped', () => {
    const social = block('social');
    social.socialLinks = social.socialLinks!.map((link) =>
      link.platform === 'facebook' ? { ...link, url: ' https://fb.test/a?b=1&c=2 ' } : link.platform === 'linkedin' ? { ...link, url: 'javascript:x' } : link,
    );
    const html = renderStudioBlockHtml(social);
    expect(html.match(/<a /g)).toHaveLength(1);
    expect(html).toContain('<a href="https://fb.test/a?b=1&amp;c=2" target="_blank" rel="noopener noreferrer" style="display:inline-block;margin:4px 6px;padding:9px 14px;border:1px solid #7f1d1d;border-radius:999px;color:#7f1d1d;text-decoration:none;font-family:Arial, Helvetica, sans-serif;font-size:14px;font-weight:600">Facebook</a>');
    expect(html).toContain(';box-sizing:border-box;text-align:center"');
    expect(html).not.toContain('Instagram');
  });

  it('gives nothing for hidden blocks and unknown kinds', () => {
    const section = block('section', { hidden: true, children: [block('text')] });
    expect(renderStudioBlockHtml(section)).toBe('');
    expect(renderStudioBlockHtml(block('text', { type: 'video' as never }))).toBe('');
  });
});

describe('document HTML', () => {
  it('lays out the fixed lines with escaped settings', () => {
    const document = doc([block('text', { content: 'Hi {{first_name}}' })], { preheader: 'Pre <b>', backgroundColor: '#eee" onload="x' });
    document.name = 'News & <views>';
    const lines = renderStudioHtml(document).split('\n');
    expect(lines).toHaveLength(27);
    expect(lines.slice(0, 9)).toEqual([
      '<!doctype html>', '<html lang="en">', '<head>', '<meta charset="utf-8">',
      '<meta name="viewport" content="width=device-width,initial-scale=1">', '<meta name="x-apple-disable-message-reformatting">',
      '<title>News &amp; &lt;views&gt;</title>', '<style>', '@media only screen and (max-width: 600px) {',
    ]);
    expect(lines[16]).toBe('<body style="margin:0;padding:0;background:#eee&quot; onload=&quot;x">');
    expect(lines[17]).toBe('<div style="display:none;max-height:0;overflow:hidden;opacity:0">Pre &lt;b&gt;</div>');
    expect(lines[20]).toContain('style="width:100%;max-width:640px;background:#ffffff"');
    expect(lines[21]).toContain('Hi {{first_name}}');
    expect(lines.slice(22)).toEqual(['</table>', '</td></tr>', '</table>', '</body>', '</html>']);
  });
});

describe('plain text', () => {
  it('joins subject, preheader and block texts with blank lines', () => {
    const social = block('social');
    social.socialLinks = [
      { platform: 'x', label: 'X / Twitter', url: ' https://x.test ', enabled: true },
      { platform: 'github', label: 'GitHub', url: 'https://gh.test', enabled: false },
    ];
    const document = doc(
      [
        block('section', { children: [block('heading', { content: '<b>Big</b>   news' }), block('image', { alt: '  ' }), block('spacer')] }),
        block('section', { hidden: true, children: [block('text', { content: 'secret' })] }),
        block('divider'),
        block('image', { alt: 'Logo' }),
        social,
        block('social', { socialLinks: [] }),
      ],
      { subject: 'Subject', preheader: '   ' },
    );
    expect(renderStudioText(document)).toBe(
      ['Subject', 'Big news\n\n[Image]', '-'.repeat(30), '[Image: Logo]', 'X / Twitter: https://x.test'].join('\n\n'),
    );
  });

  it('is empty for a blank document', () => {
    expect(renderStudioText(doc([], { subject: ' ', preheader: '' }))).toBe('');
  });
});
