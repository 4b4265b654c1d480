// Tags that no recipient's message will fill: a name the renderer has no value for and no
// fallback, or a choose tag without alternatives. Such a tag would go out blank for everyone.

import { mergeTagKey, mergeTagPattern, parseMergeTag } from '../../templateDomain';
import { mergeValues } from './mergeValues';

const FILLED_NAMES: ReadonlySet<string> = new Set(
  mergeValues({ email: '' }, { name: '', email: '' }, () => '', { random: () => 0, now: () => new Date(0), randomUuid: null }).keys(),
);

export function isFilledMergeName(name: string): boolean {
  return FILLED_NAMES.has(name);
}

// The keys of such tags in the texts, unique and sorted by code unit.
export function unfillableMergeTags(...texts: string[]): string[] {
  const found = new Set<string>();
  for (const text of texts) {
    for (const match of (text ?? '').matchAll(mergeTagPattern())) {
      const tag = parseMergeTag(match[1]);
      const filled = tag.kind === 'choose' ? tag.alternatives.length > 0 : isFilledMergeName(tag.name) || tag.fallback !== '';
      if (!filled) found.add(mergeTagKey(match[1]));
    }
  }
  return [...found].sort();
}
