// The message the review judges: the template as the campaign renderer turns it into a recipient's
// message, with its compliance footer and the sender's signature, rather than the bare template.

import { MessageRenderer, type RenderContact, type RenderSender, type RenderTemplate } from '../../campaignDomain/renderer/messageRenderer';
import { previewSampleData } from '../../templateDomain';
import type { ReviewDraft } from './reviewTypes';

export interface SentMessageSources {
  // The campaign's current template; without one the draft's own copy is judged.
  template: RenderTemplate | null | undefined;
  // The campaign's sender; without one the draft's sender name and address stand in.
  sender: RenderSender | null | undefined;
  // The recipient the message is rendered for; the preview sample without one.
  recipient: RenderContact | null | undefined;
}

// The review is recomputed on every change: the first alternative of every random choice keeps
// its figures steady while the user types.
const steadyRenderer = new MessageRenderer({ random: () => 0, now: () => new Date(0), randomUuid: () => '00000000-0000-4000-8000-000000000000' });

// The draft with its plain text and HTML replaced by those of the message that will be sent (for a
// PDF delivery, the e-mail's text and the document's HTML). The subject and preview text stay the
// template's: their checks are about what was written, whoever the recipient.
export function withSentMessage<D extends ReviewDraft>(draft: D, sources: SentMessageSources): D {
  if (!sources.template) return draft;
  const sender = sources.sender ?? { name: draft.senderName ?? '', email: draft.senderEmail ?? '' };
  const recipient = sources.recipient ?? previewSampleData;
  try {
    // The preheader is judged as the preview text; it stays out of the body's HTML.
    const message = steadyRenderer.render({ template: { ...sources.template, previewText: '' }, contact: recipient, sender });
    return { ...draft, plainTextContent: message.plainText, htmlContent: message.html || message.pdfHtml };
  } catch {
    return draft;
  }
}
