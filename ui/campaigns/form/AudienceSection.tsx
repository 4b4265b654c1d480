import { Users } from 'lucide-react';
import type { Contact, ContactList } from '../../contacts';
import { listContacts, type AudienceFigures } from './audienceSnapshot';
import { EmptyStoreNotice, Figure, SectionHeading } from './formParts';
import { plural } from './formLabels';

export interface AudienceSectionProps {
  lists: readonly ContactList[];
  contacts: readonly Contact[];
  contactListId: string;
  figures: AudienceFigures;
  // The number of recipients in the draft's snapshot.
  snapshotCount: number;
  onChoose: (id: string) => void;
}

export function AudienceSection({ lists, contacts, contactListId, figures, snapshotCount, onChoose }: AudienceSectionProps) {
  const chosen = lists.find((list) => list.id === contactListId);
  return (
    <section className="form-section">
      <SectionHeading icon={<Users size={18} />} title="Audience" help="Select a real Contact List. Velmora calculates eligible recipients automatically." />
      {lists.length === 0 ? (
        <EmptyStoreNotice title="No Contact Lists available" text="Open Contacts and create an audience list before creating a campaign." />
      ) : (
        <>
          <label className="form-field">
            <span>Contact list</span>
            <select value={chosen ? chosen.id : ''} onChange={(event) => onChoose(event.target.value)}>
              <option value="">Select a contact list</option>
              {lists.map((list) => (
                <option key={list.id} value={list.id}>
                  {`${list.name} (${plural(listContacts(contacts, list.id).length, 'contact', 'contacts')})`}
                </option>
              ))}
            </select>
          </label>
          <div className="campaign-audience-summary">
            <Figure label="Total contacts" value={figures.total} />
            <Figure label="Eligible recipients" value={figures.eligible} />
            <Figure label="Suppressed" value={figures.suppressed} />
          </div>
          {chosen ? (
            <div className="campaign-list-card">
              <span className="campaign-color-dot" style={{ background: chosen.color }} aria-hidden="true" />
              <div>
                <strong>{chosen.name}</strong>
                <p>{chosen.description.trim() || 'No description provided'}</p>
              </div>
            </div>
          ) : null}
          {chosen || snapshotCount > 0 ? (
            <div className="campaign-snapshot-card">
              <strong>Audience snapshot ready</strong>
              <p>
                {snapshotCount.toLocaleString()} unique active recipients will be saved with this campaign. Saving again refreshes the snapshot from the selected list.
              </p>
            </div>
          ) : null}
        </>
      )}
    </section>
  );
}
