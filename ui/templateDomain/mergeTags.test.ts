import { describe, expect, it } from 'vitest';
import { collectMergeTags, parseMergeTag, replaceMergeTags, splitMergeTags } from './mergeTags';

describe('parseMergeTag', () => {
  it.each([
    ['firstName', { kind: 'named', name: 'firstName', fallback: '', hasFallback: false }],
    ['  firstName\t', { kind: 'named', name: 'firstName', fallback: '', hasFallback: false }],
    [' company | your team ', { kind: 'named', name: 'company', fallback: 'your team', hasFallback: true }],
    ['firstName|', { kind: 'named', name: 'firstName', fallback: '', hasFallback: true }],
    ['a|b|c', { kind: 'named', name: 'a', fallback: 'b|c', hasFallback: true }],
    ['|there', { kind: 'named', name: '', fallback: 'there', hasFallback: true }],
    ['choose:One|Two', { kind: 'choose', alternatives: ['One', 'Two'] }],
    [' CHOOSE: A | B ', { kind: 'choose', alternatives: ['A', 'B'] }],
    ['Choose: | x ||', { kind: 'choose', alternatives: ['x'] }],
    ['choose:|', { kind: 'choose', alternatives: [] }],
    ['choose', { kind: 'named', name: 'choose', fallback: '', hasFallback: false }],
    ['choose :A|B', { kind: 'named', name: 'choose :A', fallback: 'B', hasFallback: true }],
  ])('%j', (tagText, parsed) => {
    expect(parseMergeTag(tagText)).toEqual(parsed);
  });
});

describe('finding tags in a text', () => {
  // Each tag is shown as [its text]; everything else is left as it was.
  const marked = (text: string) => replaceMergeTags(text, (tagText) => `[${tagText}]`);

  it.each([
    ['a plain tag', 'Hi {{firstName}}!', 'Hi [firstName]!'],
    ['blanks and line breaks inside the braces', 'Hi {{ \n firstName \t}}!', 'Hi [firstName]!'],
    ['blanks around the bar stay in the tag text', '{{ company | your team }}', '[company | your team]'],
    ['three opening braces: the inner two open the tag', '{{{firstName}}}', '{[firstName]}'],
    ['a tag nested in an unclosed one', '{{a{{b}}}}', '{{a[b]}}'],
    ['single braces are plain text', '{firstName} and {{firstName}', '{firstName} and {{firstName}'],
    ['an empty tag is plain text', '{{}} and {{|}}', '{{}} and [|]'],
    ['a tag of blanks keeps one blank as its text', '{{   }}', '[ ]'],
    ['touching tags', '{{firstName}}{{lastName}}', '[firstName][lastName]'],
    ['a closing pair without an opening one', 'x }} y', 'x }} y'],
  ])('%s', (_name, text, expected) => {
    expect(marked(text)).toBe(expected);
  });

  it('splits a text into its plain stretches and tags, in order', () => {
    expect(splitMergeTags('Hi {{ firstName|there }}, from {{senderName}}.')).toEqual([
      { kind: 'text', text: 'Hi ' },
      { kind: 'tag', tagText: 'firstName|there' },
      { kind: 'text', text: ', from ' },
      { kind: 'tag', tagText: 'senderName' },
      { kind: 'text', text: '.' },
    ]);
    expect(splitMergeTags('')).toEqual([]);
    expect(splitMergeTags('{{x}}')).toEqual([{ kind: 'tag', tagText: 'x' }]);
  });
});

describe('collectMergeTags', () => {
  it.each([
    ['one tag however it is spaced', ['{{ firstName }}', 'Hi {{firstName}}'], ['{{firstName}}']],
    // "|" (U+007C) sorts before "}" (U+007D).
    ['a fallback makes another tag', ['{{firstName}} {{firstName|there}}'], ['{{firstName|there}}', '{{firstName}}']],
    ['blanks around the bar are kept', ['{{ company | your team }}'], ['{{company | your team}}']],
    ['capitals sort before small letters', ['{{zeta}} {{Alpha}} {{alpha}} {{Zeta}}'], ['{{Alpha}}', '{{Zeta}}', '{{alpha}}', '{{zeta}}']],
    ['choose tags are listed whole', ['{{choose:A|B}} {{ CHOOSE:A|B }}'], ['{{CHOOSE:A|B}}', '{{choose:A|B}}']],
    ['single braces and no texts', ['{firstName}'], []],
    ['nothing at all', [], []],
  ])('%s', (_name, texts, tags) => {
    expect(collectMergeTags(...texts)).toEqual(tags);
  });

  it('lists the tags of a subject and body as a template does', () => {
    expect(collectMergeTags('Hello {{ firstName }}', 'We help {{company|your team}}.')).toEqual(['{{company|your team}}', '{{firstName}}']);
  });
});
