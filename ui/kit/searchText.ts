import { forEachInSlices } from './yieldingSlices';

// The lower-cased text a search looks through, made once per item and kept as long as the item
// lives: a keystroke then costs one substring test per item. The fields are joined with U+0000,
// which a search field never holds, so a search text never matches across two fields.

export type SearchFields<T> = (item: T) => readonly (string | null | undefined)[];

const SEPARATOR = '\u0000';

export interface SearchTexts<T extends object> {
  textOf: (item: T) => string;
  // Whether the item holds `needle` (already trimmed and lower-cased) in one of its fields.
  matches: (item: T, needle: string) => boolean;
  // Makes the texts of `items` ahead of the first search, in slices that yield to the page.
  prepare: (items: readonly T[], cancelled?: () => boolean) => Promise<boolean>;
}

export function searchTexts<T extends object>(fieldsOf: SearchFields<T>): SearchTexts<T> {
  const texts = new WeakMap<T, string>();
  const textOf = (item: T): string => {
    let text = texts.get(item);
    if (text === undefined) {
      text = fieldsOf(item)
        .filter((field): field is string => typeof field === 'string' && field !== '')
        .join(SEPARATOR)
        .toLowerCase();
      texts.set(item, text);
    }
    return text;
  };
  return {
    textOf,
    matches: (item, needle) => needle === '' || textOf(item).includes(needle),
    prepare: (items, cancelled) => forEachInSlices(items, (item) => void textOf(item), { cancelled }),
  };
}

// A search field's text as the searches compare it.
export function searchNeedle(search: string): string {
  return search.trim().toLowerCase();
}
