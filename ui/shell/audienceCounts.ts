// How many contacts and contact lists the workspace holds, for the home dashboard. The contact
// store has not landed yet, so there are none to count: the dashboard shows its empty figures
// (no contacts, "Create your first contact list") until that store is read here.
export interface AudienceCounts {
  contacts: number;
  lists: number;
}

const noAudience: AudienceCounts = { contacts: 0, lists: 0 };

export function useAudienceCounts(): AudienceCounts {
  return noAudience;
}
