import { describe, expect, it } from 'vitest';
import { rewriteTone, rewrittenContent, type ToneMode } from './toneRewrite';

const nineteenWords = 'one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen seventeen eighteen nineteen';

describe('rewriteTone', () => {
  it.each<[ToneMode, string, string]>([
    ['professional', ' Hey there, we wanna help but can\'t wait!!! ', 'Hello there, we would like to help but cannot wait!'],
    ['professional', 'They said HEY and theyhey', 'They said Hello and theyhey'],
    ['friendly', 'hello team, thanks.', 'Hi team, thanks — happy to help!'],
    ['friendly', 'Say hello.', 'Say hello — happy to help!'],
    ['friendly', 'Helloween', 'Helloween'],
    ['shorten', nineteenWords, `${nineteenWords.split(' ').slice(0, 18).join(' ')}…`],
    ['shorten', '  short\n text ', 'short\n text'],
    ['expand', ' Body ', 'Body\n\nThis gives your recipient a clear next step while keeping the message focused and easy to act on.'],
    ['cta', 'anything', 'Book a quick call'],
    ['shorten', '   ', '   '],
    ['cta', '', ''],
  ])('%s: %j becomes %j', (mode, text, expected) => {
    expect(rewriteTone(text, mode)).toBe(expected);
  });
});

describe('rewrittenContent', () => {
  it.each<[string, string, ToneMode, string | null]>([
    ['paragraph', 'hey team!!', 'professional', 'Hello team!'],
    ['hero', 'Ready.', 'friendly', 'Ready — happy to help!'],
    // Nothing to commit: a blank text, a text the rewrite leaves alone, a type without rewrites.
    ['paragraph', '   ', 'shorten', null],
    ['button', 'Book a quick call', 'cta', null],
    ['heading', 'Short title', 'shorten', null],
    ['image', 'anything', 'cta', null],
    ['html', '<p>hey</p>', 'professional', null],
  ])('%s %j with %s gives %j', (type, content, mode, expected) => {
    expect(rewrittenContent({ type, content }, mode)).toBe(expected);
  });
});
