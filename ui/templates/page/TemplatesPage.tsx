import { useCallback, useEffect, useMemo, useState } from 'react';
import { Copy, FileText, LayoutTemplate, Plus, Sparkles, Trash2, X } from 'lucide-react';
import { AppButton, SearchField } from '../../kit';
import { TemplateEditor } from '../editor/TemplateEditor';
import { saveTemplateChange, useTemplateStore } from '../../templateDomain/templateStore';
import type { CampaignTemplate, CampaignTemplateInput, TemplateStatus } from '../../templateDomain/types';
import { BulkDeleteTemplatesDialog, DeleteTemplateDialog } from './DeleteTemplateDialogs';
import { TemplateCard } from './TemplateCard';
import {
  allSelected,
  countedNoun,
  formatFilterChoices,
  prunedSelection,
  statusFilterChoices,
  templateFigures,
  toggledId,
  visibleTemplates,
  withIds,
  withoutIds,
  type FormatFilter,
  type StatusFilter,
} from './templateList';
import { TemplatePreviewDialog } from './TemplatePreviewDialog';
import './templatesPage.css';

type EditorState = { open: false } | { open: true; templateId: string | null };

// The page of the navigation id "templates": the template library with its figures, filters,
// selection, preview, editor and delete confirmations.
export function TemplatesPage() {
  const templates = useTemplateStore((state) => state.templates);
  const deleteTemplate = useTemplateStore((state) => state.deleteTemplate);
  const duplicateTemplate = useTemplateStore((state) => state.duplicateTemplate);
  const updateTemplateStatus = useTemplateStore((state) => state.updateTemplateStatus);

  const [search, setSearch] = useState('');
  const [statusFilter, setStatusFilter] = useState<StatusFilter>('all');
  const [formatFilter, setFormatFilter] = useState<FormatFilter>('all');
  const [editor, setEditor] = useState<EditorState>({ open: false });
  const [pendingDeleteId, setPendingDeleteId] = useState<string | null>(null);
  const [previewId, setPreviewId] = useState<string | null>(null);
  const [selectedIds, setSelectedIds] = useState<ReadonlySet<string>>(() => new Set());
  const [bulkDeleteOpen, setBulkDeleteOpen] = useState(false);

  // Ids of templates that no longer exist leave the selection whenever the list changes.
  useEffect(() => setSelectedIds((current) => prunedSelection(current, templates)), [templates]);
  const selected = prunedSelection(selectedIds, templates);

  const figures = useMemo(() => templateFigures(templates), [templates]);
  const visible = useMemo(
    () => visibleTemplates(templates, { search, status: statusFilter, format: formatFilter }),
    [templates, search, statusFilter, formatFilter],
  );
  const visibleIds = useMemo(() => visible.map((template) => template.id), [visible]);
  const everyVisibleSelected = allSelected(selected, visibleIds);
  const selectedInView = visibleIds.filter((id) => selected.has(id)).length;

  const findTemplate = (id: string | null) => (id === null ? undefined : templates.find((template) => template.id === id));
  const editing = editor.open ? findTemplate(editor.templateId) : undefined;
  const pendingDelete = findTemplate(pendingDeleteId);
  const previewing = findTemplate(previewId);

  const openEditor = useCallback((template?: CampaignTemplate) => setEditor({ open: true, templateId: template?.id ?? null }), []);
  const closeEditor = useCallback(() => setEditor({ open: false }), []);
  // The editor closes only once the template is stored.
  const submitEditor = useCallback(
    (input: CampaignTemplateInput) =>
      saveTemplateChange(useTemplateStore, (state) =>
        editor.open && editor.templateId !== null ? state.updateTemplate(editor.templateId, input) : state.addTemplate(input),
      ),
    [editor],
  );

  const cardActions = {
    onPreview: (template: CampaignTemplate) => setPreviewId(template.id),
    onEdit: (template: CampaignTemplate) => openEditor(template),
    onDuplicate: (template: CampaignTemplate) => void duplicateTemplate(template.id),
    onChangeStatus: (template: CampaignTemplate, status: TemplateStatus) => updateTemplateStatus(template.id, status),
    onDelete: (template: CampaignTemplate) => setPendingDeleteId(template.id),
  };

  const duplicateSelected = () => {
    // In store order, from the list as it stands before the copies arrive.
    for (const template of templates) if (selected.has(template.id)) duplicateTemplate(template.id);
    setSelectedIds(new Set());
  };

  const deleteSelected = () => {
    for (const id of selected) deleteTemplate(id);
    setSelectedIds(new Set());
    setBulkDeleteOpen(false);
  };

  return (
    <section className="templates-page" aria-labelledby="templates-title">
      <header className="templates-header">
        <div>
          <span className="eyebrow">
            <Sparkles size={15} aria-hidden="true" /> Email Content Library
          </span>
          <h2 id="templates-title">Email Templates</h2>
          <p>Create reusable email content, insert personalization tags and prepare messages for campaigns and sequences.</p>
        </div>
        <AppButton leftIcon={<Plus size={17} aria-hidden="true" />} onClick={() => openEditor()}>
          Create template
        </AppButton>
      </header>

      <div className="templates-summary" aria-label="Template figures">
        <FigureCard label="Total templates" value={figures.total} hint="All reusable email content" />
        <FigureCard label="Ready" value={figures.ready} hint="Available for campaigns" />
        <FigureCard label="HTML templates" value={figures.html} hint="Formatted email designs" />
        <FigureCard label="Archived" value={figures.archived} hint="Removed from active use" />
      </div>

      <div className="templates-toolbar">
        <SearchField
          containerClassName="templates-search"
          value={search}
          placeholder="Search templates"
          aria-label="Search templates"
          onChange={(event) => setSearch(event.target.value)}
          onClear={() => setSearch('')}
        />
        <div className="templates-filter">
          <label htmlFor="templates-status-filter">Status</label>
          <select id="templates-status-filter" value={statusFilter} onChange={(event) => setStatusFilter(event.target.value as StatusFilter)}>
            {statusFilterChoices.map((choice) => (
              <option key={choice.value} value={choice.value}>
                {choice.label}
              </option>
            ))}
          </select>
        </div>
        <div className="templates-filter">
          <label htmlFor="templates-format-filter">Format</label>
          <select id="templates-format-filter" value={formatFilter} onChange={(event) => setFormatFilter(event.target.value as FormatFilter)}>
            {formatFilterChoices.map((choice) => (
              <option key={choice.value} value={choice.value}>
                {choice.label}
              </option>
            ))}
          </select>
        </div>
        <div className="templates-toolbar-end">
          <span className="templates-count">
            {visible.length} visible {visible.length === 1 ? 'template' : 'templates'} · {figures.uniqueMergeTags} unique merge{' '}
            {figures.uniqueMergeTags === 1 ? 'tag' : 'tags'}
          </span>
          {visible.length > 0 ? (
            <label className="templates-select-all">
              <input
                type="checkbox"
                checked={everyVisibleSelected}
                onChange={() => setSelectedIds(everyVisibleSelected ? withoutIds(selected, visibleIds) : withIds(selected, visibleIds))}
              />
              <span>{everyVisibleSelected ? 'Clear visible' : 'Select all visible'}</span>
            </label>
          ) : null}
        </div>
      </div>

      {selected.size > 0 ? (
        <div className="templates-selection-tools" role="region" aria-label="Template selection">
          <div className="templates-selection-counts">
            <strong>{countedNoun(selected.size, 'template')} selected</strong>
            <span>{selectedInView} selected in the current view</span>
          </div>
          <div className="templates-selection-actions">
            <AppButton variant="secondary" size="small" leftIcon={<Copy size={14} aria-hidden="true" />} onClick={duplicateSelected}>
              Duplicate selected
            </AppButton>
            <AppButton variant="danger" size="small" leftIcon={<Trash2 size={14} aria-hidden="true" />} onClick={() => setBulkDeleteOpen(true)}>
              Delete selected
            </AppButton>
            <button
              type="button"
              className="templates-selection-clear"
              aria-label="Clear template selection"
              title="Clear selection"
              onClick={() => setSelectedIds(new Set())}
            >
              <X size={16} aria-hidden="true" />
            </button>
          </div>
        </div>
      ) : null}

      {visible.length > 0 ? (
        <div className="templates-grid">
          {visible.map((template) => (
            <TemplateCard
              key={template.id}
              template={template}
              selected={selected.has(template.id)}
              onToggleSelected={(chosen) => setSelectedIds(toggledId(selected, chosen.id))}
              {...cardActions}
            />
          ))}
        </div>
      ) : (
        <section className="ui-empty-state templates-empty-state" aria-labelledby="templates-empty-title">
          <div className="ui-empty-state__icon">
            {templates.length === 0 ? <LayoutTemplate size={30} aria-hidden="true" /> : <FileText size={30} aria-hidden="true" />}
          </div>
          <span className="eyebrow">Template Workspace</span>
          {templates.length === 0 ? (
            <>
              <h3 id="templates-empty-title">Create your first email template</h3>
              <p>Build reusable plain-text or HTML email content with personalized merge tags.</p>
              <div className="ui-empty-state__action">
                <AppButton leftIcon={<Plus size={17} aria-hidden="true" />} onClick={() => openEditor()}>
                  Create template
                </AppButton>
              </div>
            </>
          ) : (
            <>
              <h3 id="templates-empty-title">No templates match your filters</h3>
              <p>Change your search, status or format filter to find another template.</p>
            </>
          )}
        </section>
      )}

      <TemplateEditor open={editor.open} template={editing ?? null} onClose={closeEditor} onSubmit={submitEditor} />

      {pendingDelete ? (
        <DeleteTemplateDialog
          name={pendingDelete.name}
          onCancel={() => setPendingDeleteId(null)}
          onConfirm={() => {
            deleteTemplate(pendingDelete.id);
            setPendingDeleteId(null);
          }}
        />
      ) : null}

      {bulkDeleteOpen && selected.size > 0 ? (
        <BulkDeleteTemplatesDialog count={selected.size} onCancel={() => setBulkDeleteOpen(false)} onConfirm={deleteSelected} />
      ) : null}

      {previewing ? <TemplatePreviewDialog template={previewing} onClose={() => setPreviewId(null)} /> : null}
    </section>
  );
}

function FigureCard({ label, value, hint }: { label: string; value: number; hint: string }) {
  return (
    <div className="template-summary-card">
      <span>{label}</span>
      <strong>{value}</strong>
      <small>{hint}</small>
    </div>
  );
}
