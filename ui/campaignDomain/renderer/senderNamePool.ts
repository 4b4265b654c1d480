// The From name of a recipient: one approved name of the template's pool, the same one every
// time for the same sender and recipient.

import { containsBrandName, isSenderPoolLabel } from '../../templateDomain';

// A name may stand as a From name (or a footer's business name): not blank, free of the product's
// name, and not one of the pool's own labels.
export function isUsableDisplayName(name: string): boolean {
  return name.trim() !== '' && !containsBrandName(name) && !isSenderPoolLabel(name);
}

export function usableSenderNamePool(names: readonly string[]): string[] {
  return names.map((name) => name.trim()).filter(isUsableDisplayName);
}

// FNV-1a, 32 bits, over the UTF-16 code units of the text.
export function fnv1a32(text: string): number {
  let hash = 2166136261;
  for (let index = 0; index < text.length; index += 1) {
    hash ^= text.charCodeAt(index);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash >>> 0;
}

// The pool entry of a recipient, or null for an empty pool.
export function pickSenderNameEntry(pool: readonly string[], senderEmail: string, recipientEmail: string): string | null {
  if (pool.length === 0) return null;
  if (pool.length === 1) return pool[0];
  const hash = fnv1a32(`${senderEmail.trim().toLowerCase()}|${recipientEmail.trim().toLowerCase()}`);
  return pool[hash % pool.length];
}
