import { describe, expect, it } from 'vitest';
import { containsBrandName } from '../../templateDomain/brandRules';
import { type BrandKit, type BuilderBlock, type BuilderBlockType, defaultBrandKit } from './builderTypes';
import { checkTemplateDraft } from '../editor/draftChecks';
import { templateInput } from '../../testing/templateFixtures';
import { builderStarters, createBuilderBlock, followBrandName } from './createBlock';
import { BUILDER_RESPONSIVE_STYLE, escapeBuilderText, renderBuilderBlockHtml, renderBuilderHtml, spacerHeight } from './renderBuilderHtml';

const kit: BrandKit = { ...defaultBrandKit };

function block(type: BuilderBlockType, fields: Partial<BuilderBlock> = {}): BuilderBlock {
  return { ...createBuilderBlock(type, kit), ...fields };
}

function parse(html: string): Document {
  return new DOMParser().parseFromString(html, 'text/html');
}

describe('renderBuilderBlockHtml', () => {
  it.each<[string, BuilderBlock, string]>([
    [
      'a heading with its box and decoration',
      block('heading', { content: 'Hi & <you>', alignment: 'center', padding: 10, bold: true, underline: true }),
      '<div class="email-block" style="text-align:center;background:#ffffff;padding:10px"><h2 style="margin:0;font-family:Arial, sans-serif;font-size:28px;line-height:1.25;color:#26201f;font-weight:700;text-decoration:underline;">Hi &amp; &lt;you&gt;</h2></div>',
    ],
    [
      'a paragraph with line breaks, hidden on both devices',
      block('paragraph', { content: 'one\ntwo "q" it\'s', hideDesktop: true, hideMobile: true, backgroundColor: '' }),
      '<div class="email-block email-hide-mobile" style="text-align:left;display:none;"><p style="margin:0;font-family:Arial, sans-serif;font-size:16px;line-height:1.65;color:#26201f;">one<br>two &quot;q&quot; it\'s</p></div>',
    ],
    [
      'a button: padding 12 gives 20 px at the sides',
      block('button', { url: 'https://example.com/a?b=1&c=2', italic: true, bold: true }),
      '<div class="email-block" style="text-align:left;padding:8px 0;"><a href="https://example.com/a?b=1&amp;c=2" style="display:inline-block;padding:12px 20px;border-radius:8px;background:#58181a;color:#ffffff;text-decoration:none;font-family:Arial, sans-serif;font-size:16px;font-weight:700;font-style:italic;">Learn more</a></div>',
    ],
    [
      'a spacer',
      block('spacer', { content: '40' }),
      '<div class="email-block" style="height:40px;line-height:40px;">&nbsp;</div>',
    ],
    ['a custom HTML block, as it is', block('html', { content: '<b>raw</b>', hideDesktop: true }), '<b>raw</b>'],
    [
      'a footer with the unsubscribe tag',
      block('footer', { content: 'Acme', secondaryContent: '1 Main St\nAustin', tertiaryContent: '' }),
      '<table class="email-block" role="presentation" width="100%" cellspacing="0" cellpadding="0" style="background:#f6f2ed;"><tr><td align="center" style="padding:24px;font-family:Arial, sans-serif;font-size:12px;line-height:1.6;color:#625957;"><strong>Acme</strong><br>1 Main St<br>Austin<br><a href="{{unsubscribeUrl}}" style="color:#58181a;">Unsubscribe</a></td></tr></table>',
    ],
  ])('%s', (_case, input, expected) => {
    expect(renderBuilderBlockHtml(input, kit)).toBe(expected);
  });

  it('lays out two and three columns with their gaps, breaking lines only in two columns', () => {
    const two = parse(renderBuilderBlockHtml(block('two-column', { content: 'a\nb' }), kit));
    expect(Array.from(two.querySelectorAll('td')).map((cell) => cell.getAttribute('width'))).toEqual(['50%', '12', '50%']);
    expect(two.querySelector('td.email-stack-column')?.innerHTML).toBe('a<br>b');
    const three = parse(renderBuilderBlockHtml(block('three-column', { content: 'a\nb' }), kit));
    expect(Array.from(three.querySelectorAll('td')).map((cell) => cell.getAttribute('width'))).toEqual(['33.33%', '10', '33.33%', '10', '33.33%']);
    expect(three.querySelector('td.email-stack-column')?.innerHTML).toBe('a\nb');
  });

  it('shows the header logo when there is one, the name otherwise', () => {
    const withLogo = parse(renderBuilderBlockHtml(block('header', { url: 'https://cdn.example.com/l.png', content: 'Acme' }), kit));
    expect(withLogo.querySelector('img')?.getAttribute('alt')).toBe('Acme');
    const withoutLogo = parse(renderBuilderBlockHtml(block('header', { url: '', content: 'Acme' }), kit));
    expect(withoutLogo.querySelector('strong')?.textContent).toBe('Acme');
  });

  it.each<[string, string]>([
    ['hero', 'Learn more'],
    ['cta', 'Continue'],
  ])('gives the %s button its default text', (type, text) => {
    const html = renderBuilderBlockHtml(block(type as BuilderBlockType, { tertiaryContent: '' }), kit);
    expect(parse(html).querySelector('a')?.textContent).toBe(text);
  });

  // Addresses a layout file or a paste may carry: only web, mail and phone links survive.
  it.each<[string, string]>([
    ['javascript:alert(1)', '#'],
    [' JavaScript:alert(1)', '#'],
    ['data:text/html,<script>x</script>', '#'],
    ['/relative/path', '#'],
    ['', '#'],
    ['HTTPS://example.com', 'HTTPS://example.com'],
    ['mailto:a@example.com', 'mailto:a@example.com'],
    ['tel:+15551234', 'tel:+15551234'],
    ['{{unsubscribeUrl}}', '{{unsubscribeUrl}}'],
    ['{{ unsubscribe_url }}', '{{ unsubscribe_url }}'],
  ])('keeps the link %j as %j', (url, href) => {
    for (const type of ['button', 'hero', 'cta'] as const) {
      expect(parse(renderBuilderBlockHtml(block(type, { url }), kit)).querySelector('a')?.getAttribute('href')).toBe(href);
    }
  });

  it.each<[string, string]>([
    ['javascript:alert(1)', ''],
    ['https://cdn.example.com/a.png', 'https://cdn.example.com/a.png'],
    ['data:image/png;base64,AAAA', 'data:image/png;base64,AAAA'],
    ['data:text/html;base64,AAAA', ''],
  ])('keeps the image source %j as %j', (url, src) => {
    expect(parse(renderBuilderBlockHtml(block('image', { url }), kit)).querySelector('img')?.getAttribute('src')).toBe(src);
  });

  it('cannot be broken out of by colours, fonts or numbers from a hand-made layout file', () => {
    const hostile = block('card', {
      backgroundColor: '"><script>alert(1)</script>',
      textColor: 'red" onmouseover="x',
      padding: '5" onclick="y' as unknown as number,
    });
    const hostileKit = { ...kit, fontFamily: '"><img src=x onerror=alert(1)>' };
    const document = parse(renderBuilderBlockHtml(hostile, hostileKit));
    expect(document.querySelector('script')).toBeNull();
    expect(document.querySelector('[onmouseover], [onclick], [onerror]')).toBeNull();
    expect(document.querySelectorAll('img')).toHaveLength(0);
  });
});

describe('spacerHeight', () => {
  it.each<[string, number]>([
    ['3', 8],
    ['abc', 24],
    ['', 24],
    ['120', 120],
  ])('%j renders %d px high', (content, height) => {
    expect(spacerHeight(content)).toBe(height);
  });
});

describe('renderBuilderHtml', () => {
  it('puts the blocks in the centred frame with the responsive rules, also when empty', () => {
    const empty = renderBuilderHtml([], { ...kit, backgroundColor: '#fafafa' });
    expect(empty).toBe(
      `<style>${BUILDER_RESPONSIVE_STYLE}</style>\n` +
        '<table role="presentation" width="100%" cellspacing="0" cellpadding="0" style="background:#fafafa;"><tr><td align="center">' +
        '<table role="presentation" width="100%" cellspacing="0" cellpadding="0" style="max-width:640px;background:#fafafa;"><tr><td>' +
        '</td></tr></table></td></tr></table>',
    );
    const two = renderBuilderHtml([block('html', { content: 'A' }), block('html', { content: 'B' })], kit);
    expect(two).toContain('<tr><td>A\nB</td></tr>');
  });

  it('uses the kit font, Arial when the kit has none', () => {
    const html = renderBuilderHtml([block('heading')], { ...kit, fontFamily: '' });
    expect(html).toContain('font-family:Arial, sans-serif;');
  });
});

describe('createBuilderBlock and starters', () => {
  it.each<[string, string, string]>([
    ['Acme', 'Acme', 'Acme'],
    [' Acme Ltd ', 'Acme Ltd', 'Acme Ltd'],
    ['', 'Your company', 'Business name'],
    [' ', 'Your company', 'Business name'],
    // The product's own name is the kit's default, never a sender's identity.
    ['Velmora', 'Your company', 'Business name'],
    ['velmora studio', 'Your company', 'Business name'],
  ])('names the brand %j in new headers and footers as %j and %j', (name, header, footer) => {
    expect(createBuilderBlock('header', { ...kit, name }).content).toBe(header);
    expect(createBuilderBlock('footer', { ...kit, name }).content).toBe(footer);
  });

  it.each(builderStarters.map((starter) => starter.id))('the %s starter with the default kit passes the editor\'s brand check', (id) => {
    const starter = builderStarters.find((candidate) => candidate.id === id)!;
    const htmlContent = renderBuilderHtml(starter.blocks(defaultBrandKit), defaultBrandKit);
    expect(checkTemplateDraft(templateInput({ format: 'html', htmlContent }))).toBeNull();
  });

  it('gives every block a fresh id of the documented form', () => {
    const ids = Array.from({ length: 20 }, () => createBuilderBlock('paragraph', kit).id);
    for (const id of ids) expect(id).toMatch(/^email-block-\d+-[0-9a-z]{0,6}$/);
    expect(new Set(ids).size).toBe(ids.length);
  });

  it.each<[string, BuilderBlockType[]]>([
    ['cold-outreach', ['heading', 'paragraph', 'button', 'footer']],
    ['product-launch', ['header', 'hero', 'card', 'cta', 'footer']],
    ['newsletter', ['header', 'hero', 'two-column', 'divider', 'three-column', 'footer']],
    ['appointment', ['header', 'hero', 'paragraph', 'footer']],
  ])('the %s starter has its blocks', (id, types) => {
    const starter = builderStarters.find((candidate) => candidate.id === id);
    expect(starter?.blocks(kit).map((entry) => entry.type)).toEqual(types);
  });
});

describe('escapeBuilderText', () => {
  it('escapes the four characters and leaves the apostrophe', () => {
    expect(escapeBuilderText(`<a href="x">&'`)).toBe('&lt;a href=&quot;x&quot;&gt;&amp;\'');
  });
});

describe('the brand rule', () => {
  it('never puts the product name into an e-mail: not in the markup, not from the default kit', () => {
    const types: BuilderBlockType[] = ['heading', 'paragraph', 'button', 'image', 'divider', 'spacer', 'html', 'header', 'hero', 'card', 'two-column', 'three-column', 'footer'];
    const acme = { ...kit, name: 'Acme' };
    const blocks = types.map((type) => ({ ...createBuilderBlock(type, acme), hideMobile: true, hideDesktop: true }));
    expect(containsBrandName(renderBuilderHtml(blocks, acme))).toBe(false);
    expect(containsBrandName(renderBuilderHtml([...types, 'cta' as const].map((type) => createBuilderBlock(type, kit)), kit))).toBe(false);
  });
});

describe('followBrandName', () => {
  const acme = { ...kit, name: 'Acme' };
  const globex = { ...kit, name: 'Globex' };
  const contents = (layout: readonly BuilderBlock[]) => layout.map((entry) => entry.content);

  it('carries a renamed brand into the headers and footers that still show the old name', () => {
    const layout = [createBuilderBlock('header', acme), createBuilderBlock('paragraph', acme), createBuilderBlock('footer', acme)];
    expect(contents(followBrandName(layout, acme, globex))).toEqual(['Globex', layout[1].content, 'Globex']);
    // From the default kit, whose name the blocks do not show, and back to a blank name.
    const fresh = [createBuilderBlock('header', kit), createBuilderBlock('footer', kit)];
    expect(contents(followBrandName(fresh, kit, acme))).toEqual(['Acme', 'Acme']);
    expect(contents(followBrandName(followBrandName(fresh, kit, acme), acme, { ...acme, name: '' }))).toEqual(['Your company', 'Business name']);
  });

  it('leaves a name the user wrote, other blocks and an unchanged name alone', () => {
    const edited = { ...createBuilderBlock('footer', acme), content: 'Acme Trading LLC' };
    const paragraph = { ...createBuilderBlock('paragraph', acme), content: 'Acme' };
    const layout = [edited, paragraph];
    expect(contents(followBrandName(layout, acme, globex))).toEqual(['Acme Trading LLC', 'Acme']);
    expect(followBrandName(layout, acme, { ...acme, primaryColor: '#000000' })).toBe(layout);
  });
});
