// Text placed into HTML: markup characters become character references, so a value shows as the
// text it is, in element content and in quoted attribute values alike.

const REFERENCES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (character) => REFERENCES[character]);
}

export function lineBreaksToHtml(html: string): string {
  return html.replace(/\r\n|\r|\n/g, '<br>');
}

// A header value on one line: every run of line-breaking characters becomes one space.
export function singleLine(text: string): string {
  return text.replace(/[\r\n\v\f\u0085\u2028\u2029]+/g, ' ');
}
