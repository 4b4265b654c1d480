// The native attachment picker: the core opens the file dialog and answers with one record per
// chosen file (an empty list when the user cancels), or rejects with its error text.

import { invoke } from '../platform/bridge';
import type { PickedEmailAttachment } from './types';

export async function pickEmailAttachments(): Promise<PickedEmailAttachment[]> {
  const picked = await invoke<unknown>('pick_email_attachments');
  if (!Array.isArray(picked)) throw new Error('The attachment picker returned an unexpected answer.');
  return picked as PickedEmailAttachment[];
}
