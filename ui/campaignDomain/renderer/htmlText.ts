// Text helpers of the message renderer.

export function lineBreaksToHtml(html: string): string {
  return html.replace(/\r\n|\r|\n/g, '<br>');
}

// A header value on one line: every run of line-breaking characters becomes one space.
export function singleLine(text: string): string {
  return text.replace(/[\r\n\v\f\u0085\u2028\u2029]+/g, ' ');
}
