import { describe, expect, it } from 'vitest';
import { buildVariantTag, countTouchingTags, insertToken, touchingTagsWarning, type TextSelection } from './tagInsertion';

describe('insertToken', () => {
  it.each<[string, string, TextSelection | null, string, number]>([
    ['at the caret in the middle', 'Hello there', { start: 6, end: 6 }, 'Hello {{x}}there', 11],
    ['at the start', 'Hello', { start: 0, end: 0 }, '{{x}}Hello', 5],
    ['at the end', 'Hello', { start: 5, end: 5 }, 'Hello{{x}}', 10],
    ['over a selection', 'Hi NAME, welcome', { start: 3, end: 7 }, 'Hi {{x}}, welcome', 8],
    ['over a selection made backwards', 'Hi NAME, welcome', { start: 7, end: 3 }, 'Hi {{x}}, welcome', 8],
    ['over the whole text', 'abc', { start: 0, end: 3 }, '{{x}}', 5],
    ['into an empty field', '', { start: 0, end: 0 }, '{{x}}', 5],
    ['with positions beyond the text brought inside it', 'abc', { start: 2, end: 99 }, 'ab{{x}}', 7],
    ['with negative positions brought inside it', 'abc', { start: -4, end: -1 }, '{{x}}abc', 5],
    ['appended when there is no selection', 'Hello', null, 'Hello{{x}}', 10],
  ])('%s', (_case, value, selection, expected, caret) => {
    expect(insertToken(value, '{{x}}', selection)).toEqual({ value: expected, caret });
  });

  it('counts positions in UTF-16 units, as text fields do', () => {
    // "✨" is one unit, "😀" two: the caret after "😀" stands at 2.
    expect(insertToken('😀a', '{{x}}', { start: 2, end: 2 })).toEqual({ value: '😀{{x}}a', caret: 7 });
  });
});

describe('buildVariantTag', () => {
  it.each<[string, string | null]>([
    ['Quick question\nOne quick idea\nWorth exploring', '{{choose:Quick question|One quick idea|Worth exploring}}'],
    ['  A  \n\n   \r\nB \r\n', '{{choose:A|B}}'],
    ['Only one\n\n', null],
    ['', null],
    [' \n \n', null],
  ])('%j', (lines, expected) => {
    const built = buildVariantTag(lines);
    expect(built.ok ? built.tag : null).toBe(expected);
  });
});

describe('touching tags', () => {
  it.each<[string[], number]>([
    [['{{firstName}}{{lastName}}'], 1],
    [['{{firstName}} {{lastName}}'], 0],
    [['{{a}}{{b}}{{c}}'], 2],
    [['{{a}}{{b}}', '{{c}}{{d}}'], 2],
    // A subject ending in a tag and a preview text beginning with one do not touch.
    [['Hi {{firstName}}', '{{company}} news'], 0],
    [['}}{{ without real tags'], 1],
    [['{{a}}\n{{b}}'], 0],
  ])('%j has %i touching pairs', (texts, expected) => {
    expect(countTouchingTags(...texts)).toBe(expected);
  });

  it('words the warning by the count', () => {
    expect(touchingTagsWarning(0)).toBeNull();
    expect(touchingTagsWarning(1)).toBe('1 dynamic field pair is touching directly. Add spaces or line breaks where readability requires them.');
    expect(touchingTagsWarning(3)).toBe('3 dynamic field pairs are touching directly. Add spaces or line breaks where readability requires them.');
  });
});
