// The "AI quick assist" rewrites: fixed local text transformations, no language model.

export type ToneMode = 'professional' | 'friendly' | 'shorten' | 'expand' | 'cta';

export const toneModes: ReadonlyArray<{ id: ToneMode; label: string }> = [
  { id: 'professional', label: 'Professional' },
  { id: 'friendly', label: 'Friendly' },
  { id: 'shorten', label: 'Shorten' },
  { id: 'expand', label: 'Expand' },
  { id: 'cta', label: 'CTA' },
];

const SHORTEN_WORDS = 18;
const EXPAND_SENTENCE = 'This gives your recipient a clear next step while keeping the message focused and easy to act on.';

export function rewriteTone(text: string, mode: ToneMode): string {
  const trimmed = text.trim();
  if (trimmed === '') return text;
  switch (mode) {
    case 'professional':
      return trimmed
        .replace(/\bhey\b/gi, 'Hello')
        .replace(/\bwanna\b/gi, 'would like to')
        .replace(/can't/g, 'cannot')
        .replace(/!{2,}/g, '!');
    case 'friendly':
      return trimmed.replace(/^hello\b/i, 'Hi').replace(/\.$/, ' — happy to help!');
    case 'shorten': {
      const words = trimmed.split(/\s+/);
      return words.length > SHORTEN_WORDS ? `${words.slice(0, SHORTEN_WORDS).join(' ')}…` : trimmed;
    }
    case 'expand':
      return `${trimmed}\n\n${EXPAND_SENTENCE}`;
    case 'cta':
      return 'Book a quick call';
  }
}

const REWRITABLE = new Set(['heading', 'paragraph', 'button', 'hero', 'cta', 'card']);

export function isRewritableType(type: string): boolean {
  return REWRITABLE.has(type);
}

// The content a rewrite gives the block, or null when there is nothing to commit: the block's
// type takes no rewrite, or the text comes out as it went in (a blank paragraph, a button that
// already reads "Book a quick call"), which would only leave an empty step in the undo history.
export function rewrittenContent(block: { type: string; content: string }, mode: ToneMode): string | null {
  if (!isRewritableType(block.type)) return null;
  const next = rewriteTone(block.content, mode);
  return next === block.content ? null : next;
}
