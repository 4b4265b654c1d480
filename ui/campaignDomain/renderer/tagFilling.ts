// Fills the merge tags of one text, once, giving its plain form and its HTML form together (so a
// drawn value is the same in both). In the HTML form every value is escaped: merge values are
// data (contacts come from files anyone can write) and show as text, never as markup. The text
// around the tags, fallbacks and alternatives are the template's own and stay as written.

import { mergeTagKey, parseMergeTag, splitMergeTags } from '../../templateDomain';
import type { MergeValues } from './mergeValues';
import { drawIndex, type RandomSource } from './randomSource';
import { escapeHtml } from '../../platform/htmlText';

export interface FilledText {
  text: string;
  html: string;
}

export class TagFiller {
  readonly used = new Set<string>();
  readonly unresolved = new Set<string>();

  constructor(
    private readonly values: MergeValues,
    private readonly random: RandomSource,
  ) {}

  // `plainText`: the whole text is plain text rather than markup (the footer's texts, the
  // signature), so its HTML form escapes all of it: own text, values, fallbacks and alternatives.
  fill(source: string, plainText = false): FilledText {
    let text = '';
    let html = '';
    for (const piece of splitMergeTags(source)) {
      if (piece.kind === 'text') {
        text += piece.text;
        html += plainText ? escapeHtml(piece.text) : piece.text;
        continue;
      }
      const { value, isData } = this.resolve(piece.tagText);
      text += value;
      html += isData || plainText ? escapeHtml(value) : value;
    }
    return { text, html };
  }

  private resolve(tagText: string): { value: string; isData: boolean } {
    const key = mergeTagKey(tagText);
    this.used.add(key);
    const tag = parseMergeTag(tagText);
    if (tag.kind === 'choose') {
      if (tag.alternatives.length === 0) {
        this.unresolved.add(key);
        return { value: '', isData: false };
      }
      return { value: tag.alternatives[drawIndex(this.random, tag.alternatives.length)], isData: false };
    }
    const value = this.values.get(tag.name)?.() ?? '';
    if (value !== '') return { value, isData: true };
    if (tag.fallback !== '') return { value: tag.fallback, isData: false };
    this.unresolved.add(key);
    return { value: '', isData: false };
  }
}
