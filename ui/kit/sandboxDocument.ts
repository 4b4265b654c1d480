// The document a preview frame shows. The frame is sandboxed without scripts; the policy at the
// top of the document keeps scripts, plug-ins, frames, forms and base changes out as well, should
// the frame ever be given more rights. The sheet stays white with dark text in every theme.

export const PREVIEW_FRAME_SANDBOX = 'allow-same-origin';

const FRAME_POLICY = "script-src 'none'; object-src 'none'; frame-src 'none'; base-uri 'none'; form-action 'none'";

const SHEET_STYLE =
  'html{color:#231f1d;background:#ffffff;color-scheme:light}' +
  'body{margin:0;padding:18px;font-family:Arial,sans-serif;font-size:14px;line-height:1.5;overflow-wrap:anywhere}' +
  'img{max-width:100%}';

// The HTML goes into the body of a document of our own: a complete document given as HTML keeps its
// head elements and body attributes (the parser merges them), and the policy always comes first.
export function sandboxedPreviewDocument(html: string): string {
  return (
    '<!doctype html><html><head><meta charset="utf-8">' +
    `<meta http-equiv="Content-Security-Policy" content="${FRAME_POLICY}">` +
    `<style>${SHEET_STYLE}</style></head><body>${html}</body></html>`
  );
}
