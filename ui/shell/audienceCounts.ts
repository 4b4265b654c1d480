// How many contacts and contact lists the workspace holds, for the home dashboard, read from the
// contact store (both figures re-render when either changes).
import { useContactStore } from '../contacts/contactStore';

export interface AudienceCounts {
  contacts: number;
  lists: number;
}

export function useAudienceCounts(): AudienceCounts {
  const contacts = useContactStore((state) => state.contacts.length);
  const lists = useContactStore((state) => state.lists.length);
  return { contacts, lists };
}
