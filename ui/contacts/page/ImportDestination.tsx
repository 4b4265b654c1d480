import type { CreateListHandler } from '../import';
import type { ContactList } from '../types';
import { NewListField } from './NewListField';

interface ImportDestinationProps {
  description: string;
  // The choice that adds the contacts to no list.
  noListLabel: string;
  newListPlaceholder: string;
  lists: readonly ContactList[];
  listId: string;
  onListChange: (listId: string) => void;
  onCreateList: CreateListHandler;
  onError: (error: string) => void;
  disabled?: boolean;
}

// The import dialogs' "Import destination": a saved list, or one made on the spot and selected.
export function ImportDestination({ description, noListLabel, newListPlaceholder, lists, listId, onListChange, onCreateList, onError, disabled = false }: ImportDestinationProps) {
  return (
    <section className="form-section">
      <div className="form-section-heading">
        <h3>Import destination</h3>
        <p>{description}</p>
      </div>
      <label className="form-field">
        <span>Contact list</span>
        <select value={listId} onChange={(event) => onListChange(event.target.value)} disabled={disabled}>
          <option value="">{noListLabel}</option>
          {lists.map((list) => (
            <option key={list.id} value={list.id}>
              {list.name}
            </option>
          ))}
        </select>
      </label>
      <NewListField
        label="Create a new list"
        placeholder={newListPlaceholder}
        onCreateList={onCreateList}
        onCreated={(list) => {
          onError('');
          onListChange(list.id);
        }}
        onError={onError}
      />
    </section>
  );
}
