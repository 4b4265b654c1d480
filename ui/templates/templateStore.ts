import { createPersistedStore, keyValueStateStorage, type PersistedSet, type PersistedStore, type SyncTextStorage } from '../platform/storage';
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
export function createTemplateStore(storage: SyncTextStorage = keyValueStateStorage): PersistedStore<TemplateStoreState> {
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
      backend: { kind: 'key-value', storage },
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
