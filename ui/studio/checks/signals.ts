// Small tests the studio's checks share: link validity, colour contrast and postal addresses.

export function isValidStudioLink(value: string | undefined | null): boolean {
  const trimmed = (value ?? '').trim();
  if (!trimmed || trimmed === '#') return false;
  if (trimmed.startsWith('{{') && trimmed.endsWith('}}')) return true;
  if (trimmed.startsWith('mailto:') || trimmed.startsWith('tel:')) return true;
  try {
    const url = new URL(trimmed);
    return url.protocol === 'http:' || url.protocol === 'https:';
  } catch {
    return false;
  }
}

function luminance(colour: string): number | null {
  const hex = colour.replace('#', '');
  if (!/^[0-9a-fA-F]{6}$/.test(hex)) return null;
  const channel = (offset: number) => {
    const c = parseInt(hex.slice(offset, offset + 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(0) + 0.7152 * channel(2) + 0.0722 * channel(4);
}

// The WCAG contrast ratio of two six-digit colours, or null when either cannot be read.
export function studioContrastRatio(first: string, second: string): number | null {
  const a = luminance(first ?? '');
  const b = luminance(second ?? '');
  if (a === null || b === null) return null;
  return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
}

const PO_BOX = /\b(?:p\.?\s*o\.?\s*box|post\s+office\s+box)\b/i;
const NUMBERED_UNIT = /\b(?:house|plot|flat|unit|building|floor|sector|block|no\.?|number)\s*[-:#]?\s*\d+[A-Za-z0-9/-]*\b/i;
const STREET_WORD =
  /\b(street|st\.?|road|rd\.?|avenue|ave\.?|boulevard|blvd\.?|lane|ln\.?|drive|dr\.?|highway|hwy\.?|suite|unit|floor|fl\.?|building|bldg\.?|house|plot|sector|block|district|dist\.?|colony|nagar|village|town|city|state|province|postal|postcode|zip|pin|pincode)\b/i;
const POSTAL_CODE = /\b(?:\d{5}(?:-\d{4})?|\d{6}|[A-Z]\d[A-Z][ -]?\d[A-Z]\d)\b/i;
const STREET_NUMBER = /\b\d{1,6}[A-Za-z]?(?:[-/]\d{1,6}[A-Za-z]?)?\s+[A-Za-z][A-Za-z.' -]{2,}\b/;
const ADDRESS_VARIABLE = /\{\{\s*(?:city|country|state|province|postalCode|postcode|zip|pin|pincode|address|postalAddress)\b[^}]*\}\}/i;

export function detectPostalAddress(value: string | undefined | null): boolean {
  const text = (value ?? '').replace(/\s+/g, ' ').trim();
  if (!text) return false;
  if (PO_BOX.test(text) || NUMBERED_UNIT.test(text)) return true;
  const street = STREET_WORD.test(text);
  const postal = POSTAL_CODE.test(text);
  if (street && postal) return true;
  if (street && STREET_NUMBER.test(text)) return true;
  if (postal && ADDRESS_VARIABLE.test(text)) return true;
  return street && (text.match(/,/g) ?? []).length >= 2;
}

// Text of an HTML value: the text of all its nodes, white-space runs collapsed, trimmed.
export function checkText(html: string | undefined | null): string {
  if (!html) return '';
  if (typeof DOMParser === 'undefined') return String(html).replace(/<[^>]*>/g, ' ').replace(/\s+/g, ' ').trim();
  const parsed = new DOMParser().parseFromString(String(html), 'text/html');
  return (parsed.body.textContent ?? '').replace(/\s+/g, ' ').trim();
}

export function plural(count: number, word: string): string {
  return `${count} ${word}${count === 1 ? '' : 's'}`;
}
