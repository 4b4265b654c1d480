// The product's own name never stands in customer-facing content, and the labels of the sender
// name pool are never taken for names.

// "Velmora" as a whole word, in any letter case: not inside a longer word of letters or digits.
const BRAND_WORD = /(?<![\p{L}\p{N}_])velmora(?![\p{L}\p{N}_])/iu;

export function containsBrandName(text: string): boolean {
  return BRAND_WORD.test(text);
}

export const SENDER_POOL_LABELS: readonly string[] = ['sender name pool', 'sender names', 'from name pool', 'from names'];

export function isSenderPoolLabel(name: string): boolean {
  return SENDER_POOL_LABELS.includes(name.trim().toLowerCase());
}
