// Merge tags: "{{name}}", "{{name|fallback}}" and "{{choose:one|two|three}}", with optional white
// space just inside the braces. The tag text holds no braces, so "{{{x}}}" holds the tag {{x}}
// between two plain braces, and a lone or unclosed brace is plain text.

export type ParsedMergeTag =
  | { kind: 'choose'; alternatives: string[] }
  | { kind: 'named'; name: string; fallback: string; hasFallback: boolean };

// A fresh expression each time: a global expression carries its position between uses.
export function mergeTagPattern(): RegExp {
  return /\{\{\s*([^{}]+?)\s*\}\}/g;
}

const CHOOSE_PREFIX = 'choose:';

// The key under which a tag is listed: the tag text trimmed, in double braces. White space
// around a vertical bar stays, so "{{a|b}}" and "{{a | b}}" are two keys.
export function mergeTagKey(tagText: string): string {
  return `{{${tagText.trim()}}}`;
}

export function isChooseTagText(tagText: string): boolean {
  return tagText.trim().slice(0, CHOOSE_PREFIX.length).toLowerCase() === CHOOSE_PREFIX;
}

// The non-empty trimmed alternatives of a choose tag's text.
export function chooseAlternatives(tagText: string): string[] {
  return tagText
    .trim()
    .slice(CHOOSE_PREFIX.length)
    .split('|')
    .map((part) => part.trim())
    .filter((part) => part !== '');
}

export function parseMergeTag(tagText: string): ParsedMergeTag {
  const text = tagText.trim();
  if (isChooseTagText(text)) return { kind: 'choose', alternatives: chooseAlternatives(text) };
  const bar = text.indexOf('|');
  if (bar < 0) return { kind: 'named', name: text, fallback: '', hasFallback: false };
  return { kind: 'named', name: text.slice(0, bar).trim(), fallback: text.slice(bar + 1).trim(), hasFallback: true };
}

// Replaces every tag of `text` by what `replace` gives for its (untrimmed) tag text.
export function replaceMergeTags(text: string, replace: (tagText: string) => string): string {
  return text.replace(mergeTagPattern(), (_whole, tagText: string) => replace(tagText));
}

// The text split into the plain stretches and the tags between them, in order.
export type MergeTagPiece = { kind: 'text'; text: string } | { kind: 'tag'; tagText: string };

export function splitMergeTags(text: string): MergeTagPiece[] {
  const pieces: MergeTagPiece[] = [];
  let from = 0;
  for (const match of text.matchAll(mergeTagPattern())) {
    if (match.index > from) pieces.push({ kind: 'text', text: text.slice(from, match.index) });
    pieces.push({ kind: 'tag', tagText: match[1] });
    from = match.index + match[0].length;
  }
  if (from < text.length) pieces.push({ kind: 'text', text: text.slice(from) });
  return pieces;
}

// The distinct tags of all the texts, sorted by UTF-16 code units.
export function collectMergeTags(...texts: string[]): string[] {
  const found = new Set<string>();
  for (const text of texts) {
    for (const match of text.matchAll(mergeTagPattern())) found.add(mergeTagKey(match[1]));
  }
  return [...found].sort();
}
