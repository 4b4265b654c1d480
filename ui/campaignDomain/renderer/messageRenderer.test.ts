import { describe, expect, it } from 'vitest';
import { mergeFieldCatalog } from '../../templateDomain';
import { FOOTER_STYLE, MessageRenderer, PREHEADER_STYLE, footerBusinessName, type RenderContact, type RenderInput, type RenderSender, type RenderTemplate } from './messageRenderer';
import { EMOJIS, GREETINGS } from './mergeValues';
import { fnv1a32, pickSenderNameEntry, usableSenderNamePool } from './senderNamePool';
import { scriptedRandom, seededRandom } from '../../testing/scriptedRandom';
import { htmlFooter } from '../../templateDomain/previewContent';
import { unfillableMergeTags } from './unfillableTags';

const NOW = new Date('2026-08-14T15:15:00Z');

function contact(overrides: Partial<RenderContact> = {}): RenderContact {
  return { firstName: 'Ann', lastName: 'Lee', email: 'ann@example.com', company: 'Acme', jobTitle: 'CTO', city: 'Pune', country: 'India', ...overrides };
}

function sender(overrides: Partial<RenderSender> = {}): RenderSender {
  return { name: 'Sales Team', email: 'sales@example.com', signature: '', ...overrides };
}

function template(overrides: Partial<RenderTemplate> = {}): RenderTemplate {
  return { subject: 'Hello', plainTextContent: 'Body', ...overrides };
}

// A renderer whose every draw must be scripted (none by default) and whose clock stands still.
function renderer(random: number[] = [], uuid: (() => string) | null = () => 'uuid-from-platform') {
  return new MessageRenderer({ random: scriptedRandom(random), now: () => NOW, randomUuid: uuid });
}

function render(input: Partial<RenderInput>, random: number[] = []) {
  return renderer(random).render({ template: template(), contact: contact(), sender: sender(), ...input });
}

function subjectOf(subject: string, contactOverrides: Partial<RenderContact> = {}, random: number[] = []) {
  return render({ template: template({ subject }), contact: contact(contactOverrides) }, random);
}

describe('merge tags', () => {
  it.each<[string, string, Partial<RenderContact>, string, string[], string[]]>([
    // name, subject, contact, rendered, used, unresolved
    ['a fallback for a missing first name', 'Hi {{firstName|there}}', { firstName: '' }, 'Hi there', ['{{firstName|there}}'], []],
    ['a present first name', 'Hi {{firstName|there}}', {}, 'Hi Ann', ['{{firstName|there}}'], []],
    ['a bare empty tag', 'Hi {{firstName}}!', { firstName: '' }, 'Hi !', ['{{firstName}}'], ['{{firstName}}']],
    ['blanks around name and fallback', 'For {{ company | your team }}', { company: '' }, 'For your team', ['{{company | your team}}'], []],
    ['an empty fallback', '[{{company|}}]', { company: '' }, '[]', ['{{company|}}'], ['{{company|}}']],
    ['a name outside the table', '[{{favouriteColour}}]', {}, '[]', ['{{favouriteColour}}'], ['{{favouriteColour}}']],
    ['names are case-sensitive', '[{{FirstName|x}}]', {}, '[x]', ['{{FirstName|x}}'], []],
    ['a choose tag of blanks', '[{{choose: | }}]', {}, '[]', ['{{choose: |}}'], ['{{choose: |}}']],
    ['line breaks inside the braces', '{{\n lastName \n}}', {}, 'Lee', ['{{lastName}}'], []],
    ['nested braces keep the outer ones', '{{{firstName}}}', {}, '{Ann}', ['{{firstName}}'], []],
    ['single braces stay', '{firstName} {{firstName}', {}, '{firstName} {{firstName}', [], []],
    ['full name with one part missing', '[{{fullName}}]', { firstName: '' }, '[Lee]', ['{{fullName}}'], []],
    ['full name with none', '[{{fullName|friend}}]', { firstName: '', lastName: '' }, '[friend]', ['{{fullName|friend}}'], []],
    ['a value is used as it is, blanks included', '[{{city}}]', { city: ' Pune ' }, '[ Pune ]', ['{{city}}'], []],
    ['an object member name is no value', '[{{constructor}}]', {}, '[]', ['{{constructor}}'], ['{{constructor}}']],
  ])('%s', (_name, subject, overrides, rendered, used, unresolved) => {
    const message = subjectOf(subject, overrides);
    expect(message.subject).toBe(rendered);
    expect(message.usedMergeTags).toEqual(used);
    expect(message.unresolvedTags).toEqual(unresolved);
  });

  it('fills sender and compliance fields', () => {
    const message = render({ template: template({ plainTextContent: '{{senderName}} <{{senderEmail}}> {{unsubscribeUrl}} {{email}} {{jobTitle}} {{country}}' }) });
    expect(message.plainText).toBe('Sales Team <sales@example.com> mailto:sales@example.com?subject=Unsubscribe ann@example.com CTO India');
  });

  it('lists each key once, sorted by code unit, across all parts of the message', () => {
    const message = render(
      { template: template({ subject: '{{referenceId}} {{referenceId}}', previewText: '{{Zeta}}', plainTextContent: '{{firstName}} {{ referenceId }}' }) },
      [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14],
    );
    expect(message.usedMergeTags).toEqual(['{{Zeta}}', '{{firstName}}', '{{referenceId}}']);
    expect(message.unresolvedTags).toEqual(['{{Zeta}}']);
  });

  it('resolves every catalogue field for a complete recipient, and nothing outside it', () => {
    const names = mergeFieldCatalog.filter((field) => field.key !== 'choose').map((field) => field.key);
    const plainTextContent = names.map((name) => `{{${name}}}`).join('\n');
    const message = renderer(Array.from({ length: 40 }, (_, index) => index)).render({ template: template({ plainTextContent }), contact: contact(), sender: sender() });
    expect(message.unresolvedTags).toEqual([]);
    expect(message.plainText.split('\n').every((line) => line !== '')).toBe(true);
    expect(render({ template: template({ plainTextContent: '{{choose:A}} {{chooseOne}}' }) }).unresolvedTags).toEqual(['{{chooseOne}}']);
  });
});

describe('studio designs', () => {
  it('fills the studio\'s tokens from the same fields as the merge fields', () => {
    const message = render({
      template: template({
        subject: 'A quick idea for {{company}}',
        htmlContent: '<p>Hi {{first_name}} {{ last_name }},</p><p>{{job_title}} in {{city}}, {{email}}</p><a href="{{unsubscribe_url}}">Unsubscribe</a>',
      }),
    });
    expect(message.subject).toBe('A quick idea for Acme');
    expect(message.html).toBe('<p>Hi Ann Lee,</p><p>CTO in Pune, ann@example.com</p><a href="mailto:sales@example.com?subject=Unsubscribe">Unsubscribe</a>');
    expect(message.unresolvedTags).toEqual([]);
  });

  it('leaves a token without a value unresolved, as the merge fields do', () => {
    const message = render({ template: template({ plainTextContent: 'Hi {{first_name}}, order {{order_number}}' }), contact: contact({ firstName: '' }) });
    expect(message.plainText).toBe('Hi , order ');
    expect(message.unresolvedTags).toEqual(['{{first_name}}', '{{order_number}}']);
  });

  it('tells the tags that nothing will fill from those a recipient may leave empty', () => {
    expect(unfillableMergeTags('Hi {{first_name}} {{firstName}} {{greeting}}', '{{order_number}} {{ order_total | soon }} {{choose:}} {{choose:a}} {{Company}}')).toEqual([
      '{{Company}}',
      '{{choose:}}',
      '{{order_number}}',
    ]);
  });
});

describe('generated values', () => {
  it.each<[string, string, number[], string]>([
    ['the lowest six-digit number', '{{randomNumber}}', [0], '100000'],
    ['the highest six-digit number', '{{randomNumber}}', [899999], '999999'],
    ['a value past the range wraps', '{{randomNumber}}', [900000 + 5], '100005'],
    // 4294967295 = 26 × 165191049 + 21
    ['eight capitals, one draw each', '{{randomLetters}}', [0, 1, 2, 25, 26, 27, 51, 4294967295], 'ABCZABZV'],
    ['an emoji by index', '{{emoji}}', [3], EMOJIS[3]],
    ['a greeting by index', '{{greeting}}', [6], GREETINGS[2]],
    ['a reference with the time in base 36 and five capitals', '{{referenceId}}', [7, 0, 0, 0, 25], `VL-${NOW.getTime().toString(36).toUpperCase()}-HAAAZ`],
    ['each occurrence draws anew', '{{randomNumber}}-{{randomNumber}}', [1, 2], '100001-100002'],
  ])('%s', (_name, subject, random, expected) => {
    expect(subjectOf(subject, {}, random).subject).toBe(expected);
  });

  it('takes the UUID from the platform, else builds one from the time and random draws', () => {
    expect(subjectOf('{{uuid}}').subject).toBe('uuid-from-platform');
    const fallback = renderer([0, 1, 2, 3, 4, 5, 6, 25, 42], null).render({ template: template({ subject: '{{uuid}}' }), contact: contact(), sender: sender() });
    expect(fallback.subject).toBe(`${NOW.getTime().toString(16)}-abcdefgz-100042`);
  });

  it('writes the date and time of the system locale', () => {
    expect(subjectOf('{{date}} {{time}}').subject).toBe(`${NOW.toLocaleDateString()} ${NOW.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' })}`);
  });

  it('draws from the platform source by default', () => {
    const values = new Set(Array.from({ length: 20 }, () => new MessageRenderer().render({ template: template({ subject: '{{randomLetters}}' }), contact: contact(), sender: sender() }).subject));
    expect(values.size).toBeGreaterThan(15);
    for (const value of values) expect(value).toMatch(/^[A-Z]{8}$/);
  });
});

describe('smart variants', () => {
  it('draws one alternative per occurrence, by a 32-bit value modulo the count', () => {
    const message = subjectOf('{{choose:A|B|C}} {{ CHOOSE: A | B | C }}', {}, [4, 3]);
    expect(message.subject).toBe('B A');
    expect(message.usedMergeTags).toEqual(['{{CHOOSE: A | B | C}}', '{{choose:A|B|C}}']);
    expect(message.unresolvedTags).toEqual([]);
  });

  it('takes no draw for one alternative and skips blank ones', () => {
    const random = scriptedRandom([1]);
    const message = new MessageRenderer({ random, now: () => NOW }).render({
      template: template({ subject: '{{choose:Only}} {{choose: | X | | Y}}' }),
      contact: contact(),
      sender: sender(),
    });
    expect(message.subject).toBe('Only Y');
    expect(random.remaining()).toBe(0);
  });

  it('chooses per recipient: the same seed gives the same choices, and every alternative is used', () => {
    const input = (index: number): RenderInput => ({
      template: template({ subject: '{{choose:Quick question|One quick idea|Worth exploring}}' }),
      contact: contact({ email: `r${index}@example.com` }),
      sender: sender(),
    });
    const run = (seed: number) => {
      const seeded = new MessageRenderer({ random: seededRandom(seed), now: () => NOW });
      return Array.from({ length: 60 }, (_, index) => seeded.render(input(index)).subject);
    };
    const first = run(7);
    expect(run(7)).toEqual(first);
    expect(run(8)).not.toEqual(first);
    expect(new Set(first)).toEqual(new Set(['Quick question', 'One quick idea', 'Worth exploring']));
  });
});

describe('the sender-name pool', () => {
  it('hashes the UTF-16 code units with 32-bit FNV-1a', () => {
    expect(fnv1a32('')).toBe(0x811c9dc5);
    expect(fnv1a32('a')).toBe(0xe40c292c);
    expect(fnv1a32('é😀')).toBe(0x44cc4da1);
  });

  it('keeps only usable names', () => {
    expect(usableSenderNamePool([' From Names ', 'SENDER NAME POOL', 'sender names', 'from name pool', 'Team Velmora', '  ', 'Alice', ' Bob '])).toEqual(['Alice', 'Bob']);
  });

  it.each([
    // FNV-1a of "sales@example.com|<recipient>": ann 0x126e4198 (even), cy 0xbef821e3 (odd)
    ['ann@example.com', 'Alice'],
    [' ANN@Example.com ', 'Alice'],
    ['cy@example.com', 'Bob'],
  ])('gives %j the same name every time', (recipient, name) => {
    const pool = ['From names', 'Velmora Support', 'Alice', 'Bob'];
    for (let attempt = 0; attempt < 3; attempt += 1) {
      const message = render({ template: template({ senderDisplayNames: pool }), contact: contact({ email: recipient }) });
      expect(message.senderName).toBe(name);
    }
    expect(pickSenderNameEntry(['Alice', 'Bob'], ' Sales@Example.com', recipient)).toBe(name);
  });

  it('gives everyone the one usable name, and the sender name for an empty pool', () => {
    for (const email of ['ann@example.com', 'cy@example.com', 'dee@example.com']) {
      expect(render({ template: template({ senderDisplayNames: ['Sender Names', 'Alice'] }), contact: contact({ email }) }).senderName).toBe('Alice');
      expect(render({ template: template({ senderDisplayNames: ['  ', 'velmora'] }), contact: contact({ email }) }).senderName).toBe('Sales Team');
    }
  });

  it('fills the chosen entry, and falls back to the sender name when it fills empty', () => {
    const pooled = (firstName: string) =>
      render({ template: template({ senderDisplayNames: ['{{firstName}} from Acme'], subject: 'From {{senderName}}' }), contact: contact({ firstName }) });
    expect(pooled('Ann')).toMatchObject({ senderName: 'Ann from Acme', subject: 'From Ann from Acme' });
    expect(pooled('Ann').usedMergeTags).toEqual(['{{firstName}}', '{{senderName}}']);
    const empty = render({ template: template({ senderDisplayNames: ['{{firstName}}'], subject: '{{senderName}}' }), contact: contact({ firstName: '' }) });
    expect(empty).toMatchObject({ senderName: 'Sales Team', subject: 'Sales Team' });
    expect(empty.unresolvedTags).toEqual(['{{firstName}}']);
  });

  it('lets the entry see itself as the sender name while it is filled', () => {
    expect(render({ template: template({ senderDisplayNames: ['Desk ({{senderName}})'] }) }).senderName).toBe('Desk (Desk ({{senderName}}))');
  });
});

describe('preheader', () => {
  const preheaderDiv = (text: string) => `<div style="${PREHEADER_STYLE}">${text}</div>`;

  it.each<[string, Partial<RenderTemplate>, string]>([
    ['goes before the HTML', { htmlContent: '<p>Hi</p>', previewText: 'Quick note for {{firstName}}' }, `${preheaderDiv('Quick note for Ann')}<p>Hi</p>`],
    ['is left out when blank', { htmlContent: '<p>Hi</p>', previewText: '  ' }, '<p>Hi</p>'],
    ['is left out when it fills blank', { htmlContent: '<p>Hi</p>', previewText: '{{jobTitle}}' }, '<p>Hi</p>'],
    ['is left out without HTML', { htmlContent: ' \n', previewText: 'Note' }, ''],
  ])('%s', (_name, fields, html) => {
    expect(render({ template: template(fields), contact: contact({ jobTitle: '' }) }).html).toBe(html);
  });

  it('still counts its tags when there is no HTML', () => {
    expect(render({ template: template({ previewText: '{{city}}' }) }).usedMergeTags).toEqual(['{{city}}']);
  });
});

describe('compliance footer', () => {
  const footer = (fields: Partial<RenderTemplate>) => template({ includeComplianceFooter: true, businessName: 'Acme Ltd', postalAddress: '1 Main St\nPune 411001', ...fields });

  it('adds the footer to the plain text and the HTML', () => {
    const message = render({ template: footer({ htmlContent: '<p>Hi</p>', unsubscribeText: ' Opt out ' }) });
    expect(message.plainText).toBe('Body\n\n\u2014\nAcme Ltd\n1 Main St\nPune 411001\nOpt out: sales@example.com');
    expect(message.html).toBe(
      `<p>Hi</p><hr><p style="${FOOTER_STYLE}">Acme Ltd<br>1 Main St<br>Pune 411001<br><a href="mailto:sales@example.com?subject=Unsubscribe">Opt out</a></p>`,
    );
  });

  it('leaves out an empty address, uses the default unsubscribe text and adds nothing to an empty HTML', () => {
    const message = render({ template: footer({ postalAddress: ' ', unsubscribeText: '' }) });
    expect(message.plainText).toBe('Body\n\n\u2014\nAcme Ltd\nUnsubscribe from future emails: sales@example.com');
    expect(message.html).toBe('');
  });

  it('fills the footer texts once for both forms', () => {
    const message = render({ template: footer({ htmlContent: '<p>Hi</p>', businessName: '{{choose:North|South}}', postalAddress: '{{city}}' }) }, [1]);
    expect(message.plainText).toContain('\nSouth\nPune\n');
    expect(message.html).toContain('>South<br>Pune<br>');
  });

  it.each<[string, string, string]>([
    ['an empty business name', '  ', 'Sales Team'],
    ['one made only of the product name', 'Velmora', 'Sales Team'],
    ['one carrying the product name', 'Acme by velmora', 'Sales Team'],
    ['a choose tag keeps its usable alternatives', '{{ choose: From Names | North | Velmora | South }}', '{{choose:North|South}}'],
    ['a choose tag with none usable', '{{CHOOSE: sender names | velmora}}', 'Sales Team'],
    ['a choose tag among other text stays', 'Acme {{choose:A|B}}', 'Acme {{choose:A|B}}'],
  ])('business name: %s', (_name, businessName, expected) => {
    expect(footerBusinessName(businessName, 'Sales Team')).toBe(expected);
  });

  it('puts the footer on the PDF HTML too', () => {
    const message = render({ template: footer({ deliveryMode: 'pdf-attachment', htmlContent: '<h1>Offer</h1>', previewText: 'Look' }) });
    expect(message.html).toBe('');
    expect(message.pdfHtml.startsWith('<h1>Offer</h1><hr><p style=')).toBe(true);
  });
});

describe('signature', () => {
  it('follows the footer in plain text and HTML, with line breaks as <br>', () => {
    const message = render({
      template: template({ htmlContent: '<p>Hi</p>', includeComplianceFooter: true, businessName: 'Acme', appendSenderSignature: true }),
      sender: sender({ signature: 'Regards,\r\n{{senderName}}\nAcme' }),
    });
    expect(message.plainText).toBe('Body\n\n\u2014\nAcme\nUnsubscribe from future emails: sales@example.com\n\nRegards,\r\nSales Team\nAcme');
    expect(message.html.endsWith('</a></p><br><br>Regards,<br>Sales Team<br>Acme')).toBe(true);
  });

  it.each<[string, Partial<RenderTemplate>, string | undefined]>([
    ['switched off', { appendSenderSignature: false }, 'Regards'],
    ['a blank signature', { appendSenderSignature: true }, ' \n '],
    ['no signature', { appendSenderSignature: true }, undefined],
  ])('adds nothing when %s', (_name, fields, signature) => {
    const message = render({ template: template({ htmlContent: '<p>Hi</p>', ...fields }), sender: { name: 'Sales Team', email: 'sales@example.com', signature } });
    expect(message.plainText).toBe('Body');
    expect(message.html).toBe('<p>Hi</p>');
  });
});

describe('footer and signature as the previews show them', () => {
  const texts = { businessName: 'Smith <Sons> & Co', postalAddress: '1 <Main> St\n& Pune', unsubscribeText: 'Opt <b>out</b> & more' };

  it('escapes the business name, postal address and unsubscribe label as the preview does', () => {
    const message = render({ template: template({ htmlContent: '<p>Hi</p>', includeComplianceFooter: true, ...texts }) });
    expect(message.html).toBe(
      '<p>Hi</p>' + htmlFooter({ ...texts, unsubscribeUrl: 'mailto:sales@example.com?subject=Unsubscribe' }),
    );
    const document = new DOMParser().parseFromString(message.html, 'text/html');
    expect(document.querySelectorAll('b')).toHaveLength(0);
    expect(document.querySelector('p[style]')!.textContent).toBe('Smith <Sons> & Co1 <Main> St& PuneOpt <b>out</b> & more');
    expect(message.plainText).toContain('\nSmith <Sons> & Co\n1 <Main> St\n& Pune\nOpt <b>out</b> & more: sales@example.com');
  });

  it('escapes fallbacks and alternatives of the footer texts too', () => {
    const message = render(
      { template: template({ htmlContent: '<p>Hi</p>', includeComplianceFooter: true, businessName: '{{choose:A & <B>}}', postalAddress: '{{country|<none>}}' }), contact: contact({ country: '' }) },
    );
    expect(message.html).toContain('>A &amp; &lt;B&gt;<br>&lt;none&gt;<br>');
  });

  it('escapes the signature in the HTML and PDF HTML, and keeps it as written in the plain text', () => {
    const signature = 'Tom <b>&</b> Jerry\n<a href="x">site</a>';
    for (const deliveryMode of ['email', 'pdf-attachment'] as const) {
      const message = render({ template: template({ htmlContent: '<p>Hi</p>', appendSenderSignature: true, deliveryMode }), sender: sender({ signature }) });
      const html = deliveryMode === 'email' ? message.html : message.pdfHtml;
      expect(html).toBe('<p>Hi</p><br><br>Tom &lt;b&gt;&amp;&lt;/b&gt; Jerry<br>&lt;a href=&quot;x&quot;&gt;site&lt;/a&gt;');
      expect(message.plainText.endsWith(`\n\n${signature}`)).toBe(true);
    }
  });
});

describe('delivery modes', () => {
  it('renders the e-mail mode without PDF fields', () => {
    const message = render({ template: template({ htmlContent: '<p>{{firstName}}</p>', pdfEmailMessage: 'ignored', pdfFileName: 'x.pdf' }) });
    expect(message).toEqual({
      subject: 'Hello',
      plainText: 'Body',
      html: '<p>Ann</p>',
      senderName: 'Sales Team',
      deliveryMode: 'email',
      pdfEmailMessage: '',
      pdfFileName: '',
      pdfHtml: '',
      unresolvedTags: [],
      usedMergeTags: ['{{firstName}}'],
    });
  });

  it('renders the PDF mode: the message carries the PDF, the HTML goes into the PDF without preheader', () => {
    const message = render({
      template: template({
        deliveryMode: 'pdf-attachment',
        previewText: 'Preview',
        htmlContent: '<h1>Proposal for {{company}}</h1>',
        pdfEmailMessage: '  Hi {{firstName}}, the proposal is attached.  ',
        pdfFileName: ' Proposal-{{firstName}}.pdf ',
      }),
    });
    expect(message).toMatchObject({
      deliveryMode: 'pdf-attachment',
      pdfEmailMessage: 'Hi Ann, the proposal is attached.',
      plainText: 'Hi Ann, the proposal is attached.',
      pdfFileName: 'Proposal-Ann.pdf',
      html: '',
      pdfHtml: '<h1>Proposal for Acme</h1>',
    });
  });

  it('falls back to the plain text and "document.pdf", and leaves the PDF HTML empty without HTML', () => {
    const message = render({ template: template({ deliveryMode: 'pdf-attachment', plainTextContent: 'Plain {{lastName}}', pdfEmailMessage: ' ', htmlContent: ' ' }) });
    expect(message).toMatchObject({ plainText: 'Plain Lee', pdfEmailMessage: 'Plain Lee', pdfFileName: 'document.pdf', pdfHtml: '', html: '' });
  });
});

describe('untrusted merge values', () => {
  const attack = '<img src=x onerror="alert(1)">';

  it('shows a contact value in the HTML as text, never as markup', () => {
    const message = render({
      template: template({ htmlContent: '<p title="{{company}}">Hi {{firstName}}</p>', previewText: '{{lastName}}', includeComplianceFooter: true, postalAddress: '{{city}}' }),
      contact: contact({ firstName: attack, company: '" onmouseover="alert(2)', lastName: '<script>alert(3)</script>', city: '<b>Pune</b>' }),
    });
    const document = new DOMParser().parseFromString(message.html, 'text/html');
    expect(document.querySelectorAll('img, script, b')).toHaveLength(0);
    const paragraph = document.querySelector('p[title]')!;
    expect(paragraph.getAttributeNames()).toEqual(['title']);
    expect(paragraph.getAttribute('title')).toBe('" onmouseover="alert(2)');
    expect(paragraph.textContent).toBe(`Hi ${attack}`);
    expect(document.body.textContent).toContain('<script>alert(3)</script>');
    expect(document.body.textContent).toContain('<b>Pune</b>');
    expect(message.plainText).toContain('<b>Pune</b>');
  });

  it('escapes values in the PDF HTML and in a sender name that stands in for the business name', () => {
    const message = render({
      template: template({ deliveryMode: 'pdf-attachment', htmlContent: '<p>{{firstName}}</p>', includeComplianceFooter: true }),
      contact: contact({ firstName: attack }),
      sender: sender({ name: 'Tom & <i>Jerry</i>' }),
    });
    const document = new DOMParser().parseFromString(message.pdfHtml, 'text/html');
    expect(document.querySelectorAll('img, i')).toHaveLength(0);
    expect(document.body.textContent).toContain('Tom & <i>Jerry</i>');
  });

  it('keeps the template\'s own markup, fallbacks and alternatives as written', () => {
    const message = render({
      template: template({ htmlContent: '<p>{{company|Smith &amp; Co}} {{choose:<b>bold</b>}} {{firstName}}</p>' }),
      contact: contact({ company: '', firstName: 'Smith & Co' }),
    });
    expect(message.html).toBe('<p>Smith &amp; Co <b>bold</b> Smith &amp; Co</p>');
  });

  it('puts values into the plain text and subject as text', () => {
    const message = render({ template: template({ subject: 'For {{firstName}}', plainTextContent: 'Hi {{firstName}}' }), contact: contact({ firstName: attack }) });
    expect(message.subject).toBe(`For ${attack}`);
    expect(message.plainText).toBe(`Hi ${attack}`);
  });

  it.each([
    ['CR LF', 'Acme\r\nBcc: victim@example.com'],
    ['a bare LF', 'Acme\nBcc: victim@example.com'],
    ['a bare CR and line separators', 'Acme\r\u2028\u0085Bcc: victim@example.com'],
  ])('never lets %s reach the subject or the From name', (_name, company) => {
    const message = render({ template: template({ subject: 'For {{company}}', senderDisplayNames: ['{{company}} team'] }), contact: contact({ company }) });
    expect(message.subject).toBe('For Acme Bcc: victim@example.com');
    expect(message.senderName).toBe('Acme Bcc: victim@example.com team');
    expect(render({ sender: sender({ name: 'Sales\r\nX-Evil: 1' }) }).senderName).toBe('Sales X-Evil: 1');
  });
});

describe('malformed input', () => {
  it.each<[string, unknown]>([
    ['no template', { contact: contact(), sender: sender() }],
    ['a subject that is not text', { template: { subject: 5, plainTextContent: '' }, contact: contact(), sender: sender() }],
    ['sender names that are not texts', { template: template({ senderDisplayNames: [1] as unknown as string[] }), contact: contact(), sender: sender() }],
    ['a footer switch that is not a boolean', { template: template({ includeComplianceFooter: 'yes' as unknown as boolean }), contact: contact(), sender: sender() }],
    ['a contact field that is not text', { template: template(), contact: { email: 7 }, sender: sender() }],
    ['no sender', { template: template(), contact: contact() }],
  ])('throws for %s', (_name, input) => {
    expect(() => renderer().render(input as RenderInput)).toThrow(TypeError);
  });

  it('takes missing optional fields as empty', () => {
    const message = renderer().render({ template: { subject: 'S', plainTextContent: 'P' }, contact: { email: 'x@example.com' }, sender: { name: 'N', email: 'n@example.com' } });
    expect(message).toMatchObject({ subject: 'S', plainText: 'P', html: '', senderName: 'N', deliveryMode: 'email' });
  });
});
