// The display name of a generated PDF: characters that file systems or mail clients trip over
// replaced, white space folded, at most 120 characters before the ".pdf" ending.

const MAX_NAME_LENGTH = 120;
// Less-than, greater-than, colon, double quote, slash, backslash, bar, question mark, asterisk
// and the control characters U+0000 to U+001F.
const UNSAFE = /[<>:"/\\|?*\u0000-\u001f]/g;

export function cleanPdfFileName(fileName: string): string {
  const cleaned = fileName.trim().replace(UNSAFE, '_').replace(/\s+/g, ' ');
  const name = Array.from(cleaned).slice(0, MAX_NAME_LENGTH).join('') || 'Velmora-document';
  return name.toLowerCase().endsWith('.pdf') ? name : `${name}.pdf`;
}
