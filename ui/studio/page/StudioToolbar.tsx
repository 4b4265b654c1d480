import { useState, type ReactNode } from 'react';
import {
  ClipboardCheck,
  FileDown,
  Layers,
  LayoutGrid,
  LibraryBig,
  Monitor,
  Palette,
  PanelRight,
  Plus,
  Redo2,
  ShieldAlert,
  Smartphone,
  Tablet,
  Undo2,
  UserRound,
  Gauge,
} from 'lucide-react';
import type { StudioDevice, StudioMode } from '../store';
import { SAVE_STATE_LABELS, type StudioSaveState } from './pageLogic';

export interface StudioToolbarProps {
  name: string;
  mode: StudioMode;
  device: StudioDevice;
  saveState: StudioSaveState;
  canUndo: boolean;
  canRedo: boolean;
  layersOpen: boolean;
  checkBadge: number;
  spamBadge: number;
  inboxScore: number | null;
  inboxScoreClass?: string;
  onRename: (name: string) => void;
  onMode: (mode: StudioMode) => void;
  onDevice: (device: StudioDevice) => void;
  onSave: () => void;
  onToggleLibrary: () => void;
  onToggleProperties: () => void;
  onToggleLayers: () => void;
  onUndo: () => void;
  onRedo: () => void;
  onOpen: (dialog: ToolbarDialog) => void;
  onDownloadHtml: () => void;
  onExportPdf: () => void;
  onCopyHtml: () => void;
  onDownloadText: () => void;
}

export type ToolbarDialog =
  | 'gallery'
  | 'sections'
  | 'images'
  | 'variables'
  | 'theme'
  | 'guides'
  | 'check'
  | 'spam'
  | 'inbox'
  | 'previewData'
  | 'saveTemplate'
  | 'importExport'
  | 'shortcuts';

interface MenuItem {
  label: string;
  hint: string;
  action: () => void;
}

function Menu({ label, icon, items }: { label: string; icon: ReactNode; items: MenuItem[] }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="studio-menu" onMouseLeave={() => setOpen(false)}>
      <button type="button" className="studio-command-button" aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen((value) => !value)}>
        {icon}
        <span>{label}</span>
      </button>
      {open ? (
        <div className="studio-menu__list" role="menu" aria-label={label}>
          {items.map((item) => (
            <button
              key={item.label}
              type="button"
              role="menuitem"
              onClick={() => {
                setOpen(false);
                item.action();
              }}
            >
              <strong>{item.label}</strong>
              <small>{item.hint}</small>
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}

function Command({ label, icon, onClick, active, badge, badgeClass, title }: { label: string; icon: ReactNode; onClick: () => void; active?: boolean; badge?: number | null; badgeClass?: string; title?: string }) {
  return (
    <button type="button" className={`studio-command-button${active ? ' is-active' : ''}`} aria-pressed={active} title={title} onClick={onClick}>
      {icon}
      <span>{label}</span>
      {badge !== undefined && badge !== null ? <span className={`studio-badge-count ${badgeClass ?? ''}`.trim()}>{badge}</span> : null}
    </button>
  );
}

const DEVICES: { id: StudioDevice; label: string; icon: ReactNode }[] = [
  { id: 'desktop', label: 'Desktop', icon: <Monitor size={14} /> },
  { id: 'tablet', label: 'Tablet', icon: <Tablet size={14} /> },
  { id: 'mobile', label: 'Mobile', icon: <Smartphone size={14} /> },
];

export function StudioToolbar(props: StudioToolbarProps) {
  return (
    <header className="studio-toolbar">
      <div className="studio-toolbar__row studio-toolbar__row--primary">
        <div className="studio-brand">
          <span className="studio-brand__mark">VL</span>
          <span className="studio-brand__words">
            <strong>Velmora</strong>
            <small>Studio</small>
          </span>
        </div>
        <label className="studio-title-field">
          <small>Email design</small>
          <input aria-label="Email name" value={props.name} onChange={(event) => props.onRename(event.target.value)} />
        </label>
        <div className="studio-mode-tabs" role="tablist" aria-label="Studio mode">
          {(['design', 'preview'] as const).map((mode) => (
            <button key={mode} type="button" role="tab" aria-selected={props.mode === mode} className={props.mode === mode ? 'is-active' : ''} onClick={() => props.onMode(mode)}>
              {mode === 'design' ? 'Design' : 'Preview'}
            </button>
          ))}
        </div>
        <span className={`studio-save-state studio-save-state--${props.saveState}`}>{SAVE_STATE_LABELS[props.saveState]}</span>
        <button type="button" className="studio-primary-button" disabled={props.saveState === 'saving'} onClick={props.onSave}>
          {props.saveState === 'saving' ? 'Saving' : 'Save'}
        </button>
      </div>
      <div className="studio-toolbar__row">
        <Command label="Library" icon={<LibraryBig size={14} />} onClick={props.onToggleLibrary} />
        <Menu
          label="Add"
          icon={<Plus size={14} />}
          items={[
            { label: 'Templates', hint: 'Start from a complete email', action: () => props.onOpen('gallery') },
            { label: 'Sections', hint: 'Insert pre-built layouts', action: () => props.onOpen('sections') },
            { label: 'Images', hint: 'Choose or upload media', action: () => props.onOpen('images') },
            { label: 'Personalize', hint: 'Add dynamic variables', action: () => props.onOpen('variables') },
          ]}
        />
        <Command label="Theme" icon={<Palette size={14} />} onClick={() => props.onOpen('theme')} />
        <Command label="Guides" icon={<LayoutGrid size={14} />} onClick={() => props.onOpen('guides')} />
        <Command label="Layers" icon={<Layers size={14} />} onClick={props.onToggleLayers} active={props.layersOpen} />
        <span className="studio-toolbar__divider" aria-hidden="true" />
        <button type="button" className="studio-icon-button" title="Undo (⌘Z / Ctrl+Z)" aria-label="Undo" disabled={!props.canUndo} onClick={props.onUndo}>
          <Undo2 size={15} />
        </button>
        <button type="button" className="studio-icon-button" title="Redo (⌘⇧Z / Ctrl+Shift+Z / Ctrl+Y)" aria-label="Redo" disabled={!props.canRedo} onClick={props.onRedo}>
          <Redo2 size={15} />
        </button>
        <div className="studio-device-switch" role="group" aria-label="Preview device">
          {DEVICES.map((device) => (
            <button key={device.id} type="button" aria-pressed={props.device === device.id} className={props.device === device.id ? 'is-active' : ''} onClick={() => props.onDevice(device.id)}>
              {device.icon}
              <span>{device.label}</span>
            </button>
          ))}
        </div>
        <span className="studio-toolbar__divider" aria-hidden="true" />
        <Command label="Check" icon={<ClipboardCheck size={14} />} onClick={() => props.onOpen('check')} badge={props.checkBadge > 0 ? props.checkBadge : null} />
        <Command label="Spam" icon={<ShieldAlert size={14} />} onClick={() => props.onOpen('spam')} badge={props.spamBadge > 0 ? props.spamBadge : null} />
        <Command label="Inbox Score" icon={<Gauge size={14} />} onClick={() => props.onOpen('inbox')} badge={props.inboxScore} badgeClass={props.inboxScoreClass} />
        <Command label="Preview data" icon={<UserRound size={14} />} onClick={() => props.onOpen('previewData')} />
        <Menu
          label="Document"
          icon={<FileDown size={14} />}
          items={[
            { label: 'Save as template', hint: 'Reuse this design later', action: () => props.onOpen('saveTemplate') },
            { label: 'Import / Export', hint: 'Work with JSON or HTML', action: () => props.onOpen('importExport') },
            { label: 'Download HTML', hint: 'Export a production-ready file', action: props.onDownloadHtml },
            { label: 'Export as PDF', hint: 'Open a print-ready PDF export', action: props.onExportPdf },
            { label: 'Copy HTML', hint: 'Copy production HTML to clipboard', action: props.onCopyHtml },
            { label: 'Download plain text', hint: 'Export a text-only fallback', action: props.onDownloadText },
            { label: 'Keyboard shortcuts', hint: 'View all editor commands', action: () => props.onOpen('shortcuts') },
          ]}
        />
        <Command label="Properties" icon={<PanelRight size={14} />} onClick={props.onToggleProperties} />
      </div>
    </header>
  );
}
