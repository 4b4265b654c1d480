import { describe, expect, it } from 'vitest';
import { rewriteTone, type ToneMode } from './toneRewrite';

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
