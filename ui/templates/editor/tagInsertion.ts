// Putting merge tags into a field's text: at the caret or over the selection, smart variant sets,
// and the places where two tags touch.

export interface TextSelection {
  start: number;
  end: number;
}

export interface InsertedText {
  value: string;
  // Where the caret stands afterwards: right after the token.
  caret: number;
}

// The token replaces the selection (an empty selection is the caret); without a selection it is
// appended. Positions outside the text are brought inside it.
export function insertToken(value: string, token: string, selection: TextSelection | null): InsertedText {
  if (selection === null) return { value: value + token, caret: value.length + token.length };
  const clamp = (position: number) => Math.min(Math.max(0, Number.isFinite(position) ? Math.trunc(position) : value.length), value.length);
  const from = Math.min(clamp(selection.start), clamp(selection.end));
  const to = Math.max(clamp(selection.start), clamp(selection.end));
  return { value: value.slice(0, from) + token + value.slice(to), caret: from + token.length };
}

export type VariantTag = { ok: true; tag: string } | { ok: false };

// One approved alternative per line: blank lines go, the rest are trimmed; at least two make a set.
export function buildVariantTag(lines: string): VariantTag {
  const alternatives = lines
    .split(/\r\n|\r|\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '');
  if (alternatives.length < 2) return { ok: false };
  return { ok: true, tag: `{{choose:${alternatives.join('|')}}}` };
}

// Places in each text where a closing "}}" is directly followed by an opening "{{".
export function countTouchingTags(...texts: string[]): number {
  return texts.reduce((total, text) => total + (text.match(/\}\}\{\{/g)?.length ?? 0), 0);
}

export function touchingTagsWarning(count: number): string | null {
  if (count <= 0) return null;
  return `${count} dynamic field pair${count === 1 ? ' is' : 's are'} touching directly. Add spaces or line breaks where readability requires them.`;
}
