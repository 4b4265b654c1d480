// The identity a message carries follows the sender that sends it. A delivery is rendered once,
// for the sender it was prepared with; when rotation or failover hands it to another sender of the
// pool, it is rendered again for that sender, so that the From name, the signature and the sender
// merge fields (and the footer's unsubscribe address) are that sender's. The record then holds the
// content actually sent.

import type { SenderAccount } from '../../senders';
import type { Contact } from '../../contacts';
import { normalizeEmail } from '../../delivery/deliveryRecords';
import type { RenderInput, RenderTemplate, RenderedMessage } from '../renderer/messageRenderer';

export interface SenderContentSource {
  template: RenderTemplate;
  contacts: readonly Contact[];
  render: (input: RenderInput) => RenderedMessage;
}

export function sameSender(a: string, b: string): boolean {
  return normalizeEmail(a) === normalizeEmail(b);
}

// The delivery's recipient among the contacts: by id, else by address.
function contactOf(contacts: readonly Contact[], contactId: string, recipientEmail: string): Contact | undefined {
  const address = normalizeEmail(recipientEmail);
  return contacts.find((contact) => contact.id === contactId) ?? contacts.find((contact) => normalizeEmail(contact.email) === address);
}

// The recipient's message rendered for `sender`. Throws when the recipient's contact is gone (the
// message cannot be personalised for another sender then) or when rendering fails.
export function renderForSender(source: SenderContentSource, delivery: { contactId: string; recipientEmail: string }, sender: SenderAccount): RenderedMessage {
  const contact = contactOf(source.contacts, delivery.contactId, delivery.recipientEmail);
  if (!contact) throw new Error(`The message could not be personalised for ${sender.email}: the recipient's contact is no longer available.`);
  return source.render({ template: source.template, contact, sender });
}
