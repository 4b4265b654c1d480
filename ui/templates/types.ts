// One file chosen with the attachment picker (or written by the generated-PDF command), as the
// core returns it and as templates and campaigns keep it.
export interface PickedEmailAttachment {
  id: string;
  name: string;
  path: string;
  size: number;
  contentType: string;
}
