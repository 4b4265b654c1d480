// The HTML a rich-text editor reports: the web view's editing wraps lines in div elements; they
// become line breaks, and leading and trailing breaks are dropped.
export function normalizeRichTextHtml(html: string): string {
  let text = html.replace(/<div[^>]*><br\s*\/?><\/div>/gi, '<br>');
  text = text.replace(/<div>/gi, '<br>');
  text = text.replace(/<\/div>/gi, '');
  text = text.replace(/^(\s*<br\s*\/?>)+/i, '');
  text = text.replace(/(<br\s*\/?>\s*)+$/i, '');
  return text.trim();
}
