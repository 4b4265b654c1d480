import { useEffect, useRef, useState } from 'react';
import { Code, Ellipsis, Eye, FileText, Pencil } from 'lucide-react';
import { AppButton } from '../../kit';
import type { CampaignTemplate, TemplateStatus } from '../../templateDomain/types';
import { formatUpdatedDate, templateStatusLabels } from './templateList';

export interface TemplateCardActions {
  onPreview: (template: CampaignTemplate) => void;
  onEdit: (template: CampaignTemplate) => void;
  onDuplicate: (template: CampaignTemplate) => void;
  onChangeStatus: (template: CampaignTemplate, status: TemplateStatus) => void;
  onDelete: (template: CampaignTemplate) => void;
}

interface TemplateCardProps extends TemplateCardActions {
  template: CampaignTemplate;
  selected: boolean;
  onToggleSelected: (template: CampaignTemplate) => void;
}

interface MenuItem {
  label: string;
  danger?: boolean;
  run: () => void;
}

function menuItems(template: CampaignTemplate, actions: TemplateCardActions): MenuItem[] {
  const items: MenuItem[] = [
    { label: 'Preview template', run: () => actions.onPreview(template) },
    { label: 'Edit template', run: () => actions.onEdit(template) },
    { label: 'Duplicate', run: () => actions.onDuplicate(template) },
  ];
  if (template.status !== 'ready') items.push({ label: 'Mark ready', run: () => actions.onChangeStatus(template, 'ready') });
  if (template.status !== 'archived') items.push({ label: 'Archive', run: () => actions.onChangeStatus(template, 'archived') });
  if (template.status === 'archived') items.push({ label: 'Restore to draft', run: () => actions.onChangeStatus(template, 'draft') });
  items.push({ label: 'Delete', danger: true, run: () => actions.onDelete(template) });
  return items;
}

function CardMenu({ template, actions }: { template: CampaignTemplate; actions: TemplateCardActions }) {
  const [open, setOpen] = useState(false);
  const area = useRef<HTMLDivElement>(null);

  // A press anywhere outside the menu's area closes it.
  useEffect(() => {
    if (!open) return undefined;
    const onPointerDown = (event: MouseEvent) => {
      if (area.current && event.target instanceof Node && !area.current.contains(event.target)) setOpen(false);
    };
    document.addEventListener('mousedown', onPointerDown);
    return () => document.removeEventListener('mousedown', onPointerDown);
  }, [open]);

  return (
    <div className="template-card-menu-area" ref={area}>
      <button
        type="button"
        className="template-card-menu-button"
        aria-label={`Open actions for ${template.name}`}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((openNow) => !openNow)}
      >
        <Ellipsis size={18} aria-hidden="true" />
      </button>
      {open ? (
        <div className="template-card-menu" role="menu" aria-label={`Actions for ${template.name}`}>
          {menuItems(template, actions).map((item) => (
            <button
              key={item.label}
              type="button"
              role="menuitem"
              className={item.danger ? 'template-card-menu-item template-card-menu-item-danger' : 'template-card-menu-item'}
              onClick={() => {
                setOpen(false);
                item.run();
              }}
            >
              {item.label}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}

export function TemplateCard({ template, selected, onToggleSelected, ...actions }: TemplateCardProps) {
  const isHtml = template.format === 'html';
  const TypeIcon = isHtml ? Code : FileText;
  return (
    <div className={selected ? 'template-selectable-card template-selectable-card-selected' : 'template-selectable-card'}>
      <input
        type="checkbox"
        className="template-select-checkbox"
        checked={selected}
        title={selected ? 'Remove template from selection' : 'Select template'}
        aria-label={`Select ${template.name}`}
        onChange={() => onToggleSelected(template)}
      />
      <article className="template-card" aria-label={template.name}>
        <header className="template-card-header">
          <span className="template-card-icon" aria-hidden="true">
            <TypeIcon size={20} />
          </span>
          <div className="template-card-title">
            <div className="template-card-name-row">
              <h3>{template.name}</h3>
              <span className={`template-status template-status-${template.status}`}>{templateStatusLabels[template.status] ?? template.status}</span>
            </div>
            <p className="template-card-subject" title={template.subject}>
              {template.subject}
            </p>
          </div>
          <CardMenu template={template} actions={actions} />
        </header>
        <div className="template-card-body">
          <div className="template-card-preview-text">
            <small>Preview text</small>
            <p>{template.previewText.trim() !== '' ? template.previewText : 'No preview text configured.'}</p>
          </div>
          <dl className="template-card-facts">
            <div>
              <dt>Format</dt>
              <dd>{isHtml ? 'HTML + text' : 'Plain text'}</dd>
            </div>
            <div>
              <dt>Category</dt>
              <dd>{template.category.trim() !== '' ? template.category : 'Uncategorized'}</dd>
            </div>
            <div>
              <dt>Merge tags</dt>
              <dd>{template.mergeTags.length}</dd>
            </div>
            <div>
              <dt>Compliance</dt>
              <dd>{template.includeComplianceFooter ? 'Footer on' : 'Footer off'}</dd>
            </div>
          </dl>
          {template.mergeTags.length > 0 ? (
            <ul className="template-card-tags" aria-label="Merge tags">
              {template.mergeTags.map((tag) => (
                <li key={tag}>
                  <code>{tag}</code>
                </li>
              ))}
            </ul>
          ) : null}
        </div>
        <footer className="template-card-footer">
          <span className="template-card-updated">Updated {formatUpdatedDate(template.updatedAt)}</span>
          <div className="template-card-footer-actions">
            <AppButton variant="secondary" size="small" leftIcon={<Eye size={14} aria-hidden="true" />} onClick={() => actions.onPreview(template)}>
              Preview
            </AppButton>
            <AppButton size="small" leftIcon={<Pencil size={14} aria-hidden="true" />} onClick={() => actions.onEdit(template)}>
              Edit
            </AppButton>
          </div>
        </footer>
      </article>
    </div>
  );
}
