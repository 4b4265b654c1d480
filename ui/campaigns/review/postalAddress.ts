// Whether a text holds something that reads as a postal address: a post-office box, a numbered
// unit, or a street word together with a postal code, a street line or a comma-separated line.

const STREET_WORD =
  /\b(street|st\.?|road|rd\.?|avenue|ave\.?|boulevard|blvd\.?|lane|ln\.?|drive|dr\.?|highway|hwy\.?|suite|unit|floor|fl\.?|building|bldg\.?|house|plot|sector|block|district|dist\.?|colony|nagar|village|town|city|state|province|postal|postcode|zip|pin|pincode)\b/i;
const PO_BOX = /\b(?:p\.?\s*o\.?\s*box|post\s+office\s+box)\b/i;
const POSTAL_CODE = /\b(?:\d{5}(?:-\d{4})?|\d{6}|[A-Z]\d[A-Z][ -]?\d[A-Z]\d)\b/i;
const NUMBERED_UNIT = /\b(?:house|plot|flat|unit|building|floor|sector|block|no\.?|number)\s*[-:#]?\s*\d+[A-Za-z0-9/-]*\b/i;
const STREET_LINE = /\b\d{1,6}[A-Za-z]?(?:[-/]\d{1,6}[A-Za-z]?)?\s+[A-Za-z][A-Za-z.' -]{2,}\b/;
const ADDRESS_MERGE_TAG = /\{\{\s*(?:city|country|state|province|postalCode|postcode|zip|pin|pincode|address|postalAddress)\b[^}]*\}\}/i;

export function hasPostalAddress(text: string): boolean {
  const collapsed = text.replace(/\s+/g, ' ').trim();
  if (collapsed === '') return false;
  const street = STREET_WORD.test(collapsed);
  const postal = POSTAL_CODE.test(collapsed);
  const commas = (collapsed.match(/,/g) ?? []).length;
  return (
    PO_BOX.test(collapsed) ||
    NUMBERED_UNIT.test(collapsed) ||
    (street && postal) ||
    (street && STREET_LINE.test(collapsed)) ||
    (postal && ADDRESS_MERGE_TAG.test(collapsed)) ||
    (street && commas >= 2)
  );
}
