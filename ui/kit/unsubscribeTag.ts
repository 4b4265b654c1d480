// The unsubscribe link's merge tag has two spellings: templates offer {{unsubscribeUrl}} and the
// design studio {{unsubscribe_url}}. Both name the same link; every check and every fill takes
// either.

export const UNSUBSCRIBE_TAG_NAMES: readonly string[] = ['unsubscribeUrl', 'unsubscribe_url'];

export function isUnsubscribeTagName(name: string): boolean {
  return UNSUBSCRIBE_TAG_NAMES.includes(name.trim());
}

// A fresh expression each time: a global expression carries its position between uses.
function unsubscribeTagPattern(flags = ''): RegExp {
  return new RegExp(`\\{\\{\\s*(?:${UNSUBSCRIBE_TAG_NAMES.join('|')})\\s*\\}\\}`, flags);
}

export function containsUnsubscribeTag(text: string): boolean {
  return unsubscribeTagPattern().test(text);
}

// The whole text is one unsubscribe tag (white space around it aside).
export function isUnsubscribeTag(text: string): boolean {
  return new RegExp(`^\\s*${unsubscribeTagPattern().source}\\s*$`).test(text);
}
