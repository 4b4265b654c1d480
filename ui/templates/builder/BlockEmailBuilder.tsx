import { useCallback, useMemo, useState } from 'react';
import { ClipboardPaste, Mail, Redo2, Undo2 } from 'lucide-react';
import { type BrandKit, type BuilderMessageFields, type PreviewClient, type PreviewDevice } from './builderTypes';
import { useBuilderLibraryStore } from './builderLibraryStore';
import { CanvasPanel } from './CanvasPanel';
import { inspectBuilderHtml } from './inspection';
import { InspectWorkspace } from './InspectWorkspace';
import { LibraryPanel } from './LibraryPanel';
import { PreviewWorkspace } from './PreviewWorkspace';
import { PropertiesPanel } from './PropertiesPanel';
import { renderBuilderHtml } from './renderBuilderHtml';
import { TestExportWorkspace } from './TestExportWorkspace';
import { useBuilderState } from './useBuilderState';
import './builder.css';

export interface BlockEmailBuilderProps extends BuilderMessageFields {
  // The template's HTML.
  value: string;
  onChange: (html: string) => void;
  // Called when anything inside the builder gains the focus.
  onFocus?: () => void;
}

export type BuilderWorkspace = 'design' | 'preview' | 'inspect' | 'test';

const workspaces: ReadonlyArray<{ id: BuilderWorkspace; label: string }> = [
  { id: 'design', label: 'Design' },
  { id: 'preview', label: 'Preview' },
  { id: 'inspect', label: 'Inspect' },
  { id: 'test', label: 'Test & export' },
];

// The template editor's HTML editor: an e-mail composed from blocks styled by a brand kit, with
// preview, inspection, a test message and exports. The layout lives only while the builder is
// shown; the template keeps the HTML.
export function BlockEmailBuilder(props: BlockEmailBuilderProps) {
  const { value, onChange, onFocus } = props;
  const fields: BuilderMessageFields = {
    subject: props.subject,
    previewText: props.previewText,
    plainTextContent: props.plainTextContent,
    includeComplianceFooter: props.includeComplianceFooter,
    businessName: props.businessName,
    postalAddress: props.postalAddress,
    unsubscribeText: props.unsubscribeText,
  };
  const brandKit = useBuilderLibraryStore((state) => state.brandKit);
  const setBrandKit = useBuilderLibraryStore((state) => state.setBrandKit);
  const state = useBuilderState(value, brandKit, onChange);
  const { history, actions } = state;

  const [workspace, setWorkspace] = useState<BuilderWorkspace>('design');
  const [canvasMode, setCanvasMode] = useState<'visual' | 'source'>('visual');
  const [device, setDevice] = useState<PreviewDevice>('desktop');
  const [client, setClient] = useState<PreviewClient>('standard');
  const [testRecipient, setTestRecipient] = useState('');
  const [status, setStatus] = useState('');

  const changeKit = useCallback(
    (kit: BrandKit) => {
      setBrandKit(kit);
      actions.rerender(kit);
    },
    [actions, setBrandKit],
  );

  const renderedHtml = useMemo(() => renderBuilderHtml(history.layout, brandKit), [history.layout, brandKit]);
  // Recomputed whenever the layout, the kit or one of the editor's fields changes.
  const fieldsKey = JSON.stringify(fields);
  const inspection = useMemo(
    () => (workspace === 'inspect' || workspace === 'test' ? inspectBuilderHtml(renderedHtml, JSON.parse(fieldsKey) as BuilderMessageFields) : null),
    [workspace, renderedHtml, fieldsKey],
  );

  return (
    <div className="html-visual-builder studio-v2" onFocus={onFocus}>
      <header className="studio-v2-header">
        <span className="studio-v2-mark" aria-hidden="true">
          <Mail size={18} />
        </span>
        <div className="studio-v2-title">
          <strong>Velmora Studio</strong>
          <small>Design, preview, inspect, test and export without crowding one screen.</small>
        </div>
        <div className="studio-v2-workspaces" role="tablist" aria-label="Studio workspace">
          {workspaces.map((entry) => (
            <button
              key={entry.id}
              type="button"
              role="tab"
              aria-selected={workspace === entry.id}
              className={workspace === entry.id ? 'active' : ''}
              onClick={() => setWorkspace(entry.id)}
            >
              {entry.label}
            </button>
          ))}
        </div>
        <div className="studio-v2-history">
          <button type="button" title="Undo" aria-label="Undo" disabled={history.undo.length === 0} onClick={actions.undo}>
            <Undo2 size={16} aria-hidden="true" />
          </button>
          <button type="button" title="Redo" aria-label="Redo" disabled={history.redo.length === 0} onClick={actions.redo}>
            <Redo2 size={16} aria-hidden="true" />
          </button>
          <button type="button" title="Paste" aria-label="Paste" disabled={state.clipboard === null} onClick={actions.paste}>
            <ClipboardPaste size={16} aria-hidden="true" />
          </button>
        </div>
      </header>

      {workspace === 'design' ? (
        <div className="studio-v2-design">
          <LibraryPanel state={state} brandKit={brandKit} onBrandKitChange={changeKit} />
          <CanvasPanel
            state={state}
            value={value}
            mode={canvasMode}
            onModeChange={setCanvasMode}
            device={device}
            onDeviceChange={setDevice}
            client={client}
            onClientChange={setClient}
          />
          <PropertiesPanel state={state} />
        </div>
      ) : null}
      {workspace === 'preview' ? (
        <PreviewWorkspace html={value} fields={fields} device={device} onDeviceChange={setDevice} client={client} onClientChange={setClient} />
      ) : null}
      {workspace === 'inspect' && inspection ? <InspectWorkspace inspection={inspection} /> : null}
      {workspace === 'test' && inspection ? (
        <TestExportWorkspace
          html={renderedHtml}
          bodyText={inspection.bodyText}
          fields={fields}
          layoutFile={{ kit: brandKit, blocks: history.layout }}
          recipient={testRecipient}
          onRecipientChange={setTestRecipient}
          status={status}
          onStatus={setStatus}
        />
      ) : null}
    </div>
  );
}
