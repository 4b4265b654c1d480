import {
  createIndexedDbStorage,
  createPersistedStore,
  newestIdFirst,
  recordListLayout,
  type IndexedDbStateStorage,
  type PersistBackend,
  type PersistedSet,
  type PersistedStore,
} from '../platform/storage';
import { checkTemplateState, migrateTemplateState, type TemplatePersistedState } from './storedTemplates';
import {
  TEMPLATE_MESSAGES,
  buildTemplate,
  createTemplateId,
  duplicateName,
  duplicateOf,
  nameTaken,
  normalizeTemplateInput,
  templateMergeTags,
  validateTemplateInput,
} from './templateRecords';
import {
  TEMPLATE_STORAGE_KEY,
  TEMPLATE_STORAGE_VERSION,
  type CampaignTemplate,
  type CampaignTemplateInput,
  type TemplateActionResult,
  type TemplateStatus,
} from './types';

export interface TemplateStoreState {
  // Newest first.
  templates: CampaignTemplate[];
  addTemplate: (input: CampaignTemplateInput) => TemplateActionResult;
  updateTemplate: (id: string, input: CampaignTemplateInput) => TemplateActionResult;
  deleteTemplate: (id: string) => void;
  duplicateTemplate: (id: string) => TemplateActionResult;
  updateTemplateStatus: (id: string, status: TemplateStatus) => void;
}

function refuse(message: string): TemplateActionResult {
  return { success: false, message };
}

// Each action checks the current list, fixes its ids and times, and hands the store a function of
// the state that checks again, so a change replayed over a later-loaded list keeps the rules.
// Templates live in the interface layer's IndexedDB database: one template with HTML and images
// can be megabytes, beyond what localStorage's shared quota holds. An older release kept them
// under the same key in localStorage; the first load moves that value into the database.
export function createTemplateStorage(ownKey: string = TEMPLATE_STORAGE_KEY): IndexedDbStateStorage {
  return createIndexedDbStorage({
    ownKey,
    legacy: 'adopt',
    texts: {
      open: 'Could not open Velmora template storage.',
      read: 'Could not read Velmora template storage.',
      write: 'Could not save Velmora template storage.',
      remove: 'Could not remove Velmora template storage.',
    },
  });
}

// One part per template, so that a save writes only the template that changed.
export function templateDatabaseBackend(storage: IndexedDbStateStorage = createTemplateStorage()): PersistBackend<TemplatePersistedState> {
  return {
    kind: 'partitioned',
    storage,
    layout: {
      ...recordListLayout<TemplatePersistedState>('templates', (record) =>
        typeof (record as { id?: unknown })?.id === 'string' ? (record as { id: string }).id : 'template',
      ),
      recoverOrder: newestIdFirst,
    },
  };
}

export function createTemplateStore(backend: PersistBackend<TemplatePersistedState> = templateDatabaseBackend()): PersistedStore<TemplateStoreState> {
  // Set while loading when the clean-up changed the stored records: the cleaned list is then
  // written back, so ids made for records that had none stay the same from one start to the next.
  let cleanedOnLoad = false;
  let setState: PersistedSet<TemplateStoreState> = () => undefined;

  return createPersistedStore<TemplateStoreState, TemplatePersistedState>(
    (set, get) => {
      setState = set;
      return {
      templates: [],
      addTemplate(input) {
        const invalid = validateTemplateInput(input);
        if (invalid) return refuse(invalid);
        const fields = normalizeTemplateInput(input);
        if (nameTaken(get().templates, fields.name)) return refuse(TEMPLATE_MESSAGES.duplicateName);
        const now = new Date();
        const at = now.toISOString();
        const template = buildTemplate(fields, createTemplateId(now.getTime()), at, at);
        set((state) => (nameTaken(state.templates, fields.name) ? state : { templates: [template, ...state.templates] }));
        return { success: true };
      },
      updateTemplate(id, input) {
        const invalid = validateTemplateInput(input);
        if (invalid) return refuse(invalid);
        const fields = normalizeTemplateInput(input);
        if (nameTaken(get().templates, fields.name, id)) return refuse(TEMPLATE_MESSAGES.nameTakenByAnother);
        const at = new Date().toISOString();
        const mergeTags = templateMergeTags(fields);
        set((state) => {
          if (!state.templates.some((template) => template.id === id) || nameTaken(state.templates, fields.name, id)) return state;
          return {
            templates: state.templates.map((template) =>
              template.id === id ? { ...template, ...fields, mergeTags, updatedAt: at } : template,
            ),
          };
        });
        return { success: true };
      },
      deleteTemplate(id) {
        set((state) =>
          state.templates.some((template) => template.id === id) ? { templates: state.templates.filter((template) => template.id !== id) } : state,
        );
      },
      duplicateTemplate(id) {
        if (!get().templates.some((template) => template.id === id)) return refuse(TEMPLATE_MESSAGES.notFound);
        const now = new Date();
        const copyId = createTemplateId(now.getTime());
        const at = now.toISOString();
        set((state) => {
          const source = state.templates.find((template) => template.id === id);
          if (!source) return state;
          return { templates: [duplicateOf(source, copyId, duplicateName(state.templates, source.name), at), ...state.templates] };
        });
        return { success: true };
      },
      updateTemplateStatus(id, status) {
        const at = new Date().toISOString();
        set((state) =>
          state.templates.some((template) => template.id === id)
            ? { templates: state.templates.map((template) => (template.id === id ? { ...template, status, updatedAt: at } : template)) }
            : state,
        );
      },
      };
    },
    {
      name: TEMPLATE_STORAGE_KEY,
      version: TEMPLATE_STORAGE_VERSION,
      label: 'templates',
      backend,
      partialize: (state) => ({ templates: state.templates }),
      migrate: (state) => migrateTemplateState(state),
      check: (state) => {
        const checked = checkTemplateState(state);
        cleanedOnLoad = checked.changed;
        return { state: checked.state, rejected: checked.rejected };
      },
      onHydrated: (getState) => {
        if (!cleanedOnLoad) return;
        cleanedOnLoad = false;
        // A new list object is a change, and every change is written.
        setState({ templates: [...getState().templates] });
      },
    },
  );
}

export const useTemplateStore = createTemplateStore();

// Runs an add or update and answers success only once the stored templates hold it. When the
// storage refuses, the change is taken back (the editor still holds it) and the refusal is the
// answer, so a template the next start would not find is never reported as saved.
export async function saveTemplateChange(
  store: Pick<PersistedStore<TemplateStoreState>, 'getState' | 'setState' | 'persist'>,
  change: (state: TemplateStoreState) => TemplateActionResult,
): Promise<TemplateActionResult> {
  const before = store.getState().templates;
  const result = change(store.getState());
  if (!result.success) return result;
  try {
    await store.persist.flush();
    return result;
  } catch (error) {
    const after = store.getState().templates;
    if (after !== before) store.setState({ templates: before });
    const reason = error instanceof Error && error.message ? error.message : String(error);
    return { success: false, message: `${TEMPLATE_MESSAGES.notSaved} ${reason}` };
  }
}
