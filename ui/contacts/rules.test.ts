import { describe, expect, it } from 'vitest';
import { cleanTags, isValidAddress, splitTagText } from './rules';

describe('valid address', () => {
  it.each([
    ['a plain address', 'ann@example.com', true],
    ['blanks around and capitals', '  Ann.Lee@Example.CO.uk ', true],
    ['a plus and sub-domains', 'a+b@mail.example.io', true],
    ['one character on each side of the dot', 'a@b.c', true],
    ['no "@"', 'ann.example.com', false],
    ['no dot after the "@"', 'ann@localhost', false],
    ['a dot right after the "@"', 'ann@.com', false],
    ['a dot at the end', 'ann@example.', false],
    ['two "@"', 'ann@x@example.com', false],
    ['a blank inside', 'ann lee@example.com', false],
    ['a non-breaking space inside', 'ann\u00a0lee@example.com', false],
    ['nothing before the "@"', '@example.com', false],
    ['two addresses with a comma', 'a@b.io,c@d.io', false],
    ['a comma before the "@" (the rule itself allows it)', 'a,b@example.com', true],
    ['empty', '   ', false],
  ])('%s', (_case, address, valid) => {
    expect(isValidAddress(address)).toBe(valid);
  });
});

describe('tags', () => {
  it.each([
    ['blanks and repeats dropped, the first kept in place', [' vip ', '', 'lead', 'vip', '  '], ['vip', 'lead']],
    ['letter case is kept apart', ['VIP', 'vip'], ['VIP', 'vip']],
  ])('%s', (_case, tags, expected) => {
    expect(cleanTags(tags)).toEqual(expected);
  });

  it('one text splits on ",", ";" and "|"', () => {
    expect(splitTagText(' vip, lead;partner | vip ||')).toEqual(['vip', 'lead', 'partner']);
    expect(splitTagText(undefined)).toEqual([]);
  });
});
