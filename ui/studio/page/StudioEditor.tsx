import { useCallback, useEffect, useMemo, useState } from 'react';
import { StudioCanvas, stageInnerWidth } from '../canvas/StudioCanvas';
import { fitZoom } from '../canvas/canvasGeometry';
import { studioCheckFigures, inboxScoreClass } from '../checks';
import { InboxScorePanel, PreSendCheckPanel, SpamCheckerPanel } from '../checks/CheckPanels';
import {
  ComponentLibraryDialog,
  ComponentToast,
  dropComponentInstance,
  insertComponentFromLibrary,
  LinkedInstanceCard,
  linkedInstanceStatus,
  normalizeComponentVersion,
  readComponentLibrary,
  refreshLinkedInstanceReport,
  SaveComponentDialog,
  selectedComponentBlocks,
  selectionComponentRoot,
  type StudioComponent,
} from '../components';
import type { CanvasLinkedStatus } from '../canvas/types';
import { openImportedStudioDocument, StudioImportExportDialog } from '../export';
import { CanvasGuidesDialog } from '../layout/CanvasGuidesDialog';
import { readCanvasPreferences, writeCanvasPreferences, type CanvasPreferences } from '../layout/canvasPreferences';
import { contextMenuModel, contextMenuPosition } from '../layout/contextMenu';
import { canDistributeSelection } from '../layout/multiBlock';
import { StudioContextMenu } from '../layout/StudioContextMenu';
import { StudioSelectionToolbar } from '../layout/StudioSelectionToolbar';
import {
  applyBrandTheme,
  blankStudioDocument,
  DesignSystemDialog,
  documentFromTemplate,
  emptyImageLibraryMemory,
  imageChoice,
  ImageLibraryDialog,
  readSavedSections,
  readUploadedImages,
  replaceDocumentColor,
  SaveTemplateDialog,
  sectionInsertion,
  SectionLibraryDialog,
  TemplateGallery,
  type ImageLibraryMemory,
  type StudioImageAsset,
  type StudioSection,
  type StudioTemplate,
} from '../library';
import { createStudioBlock } from '../model/blocks';
import { applyPreviewData, readStudioPreviewData, writeStudioPreviewData } from '../model/preview';
import { findStudioBlock, flattenStudioBlocks, walkStudioBlocks } from '../model/tree';
import type { StudioBlock, StudioBlockPatch, StudioDocument, StudioPreviewData, StudioStylePatch, StudioVariable } from '../model/types';
import { addCustomVariable, contentWithVariable, deleteCustomVariable, readCustomVariables, studioVariableCatalogue } from '../model/variables';
import {
  DraftRecoveryDialog,
  notifyStudio,
  removeStudioAutosave,
  StudioNotificationStack,
  useStudioPersistence,
  writeStudioAutosave,
} from '../persistence';
import { copyStudioHtml, downloadStudioHtml, downloadStudioText, exportStudioPdf, formatStudioFileSize } from '../render';
import { copyStudioSelection, handleStudioKeyDown, pasteStudioBlocks, useStudioEditorStore } from '../store';
import { StudioLayersPanel } from './StudioLayersPanel';
import { StudioPropertiesPanel } from './StudioPropertiesPanel';
import { StudioSidebar } from './StudioSidebar';
import { PreviewDataDialog, ShortcutsDialog, VariablesDialog } from './StudioSmallDialogs';
import { StudioStatusBar } from './StudioStatusBar';
import { StudioToolbar, type ToolbarDialog } from './StudioToolbar';

export interface StudioEditorProps {
  initialDocument: StudioDocument;
  onChange: (document: StudioDocument) => void;
  onSave: (document: StudioDocument) => void | Promise<void>;
}

function failureMessage(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

// The studio workspace: toolbar, block library and outline, canvas, properties, status bar and
// every dialog. All edits go through the editor store.
export function StudioEditor({ initialDocument, onChange, onSave }: StudioEditorProps) {
  const persistence = useStudioPersistence(initialDocument, { save: onSave, onDocumentChange: onChange });
  const store = useStudioEditorStore;
  const document = useStudioEditorStore((state) => state.document);
  const selection = useStudioEditorStore((state) => state.selection);
  const ui = useStudioEditorStore((state) => state.ui);
  const canUndo = useStudioEditorStore((state) => state.historyPast.length > 0);
  const canRedo = useStudioEditorStore((state) => state.historyFuture.length > 0);

  const [dialog, setDialog] = useState<ToolbarDialog | null>(null);
  const [layersOpen, setLayersOpen] = useState(false);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const [preferences, setPreferences] = useState<CanvasPreferences>(() => readCanvasPreferences());
  const [previewData, setPreviewData] = useState<StudioPreviewData>(() => readStudioPreviewData());
  const [customVariables, setCustomVariables] = useState<StudioVariable[]>(() => readCustomVariables());
  const [savedSections, setSavedSections] = useState<StudioSection[]>(() => readSavedSections());
  const [uploads, setUploads] = useState<StudioImageAsset[]>(() => readUploadedImages());
  const [imageMemory, setImageMemory] = useState<ImageLibraryMemory>(() => emptyImageLibraryMemory());
  const [library, setLibrary] = useState<StudioComponent[]>(() => readComponentLibrary());
  const [componentDialog, setComponentDialog] = useState<{ kind: 'library'; focus: string | null } | { kind: 'save'; blocks: StudioBlock[]; root: StudioBlock } | null>(null);
  const [message, setMessage] = useState<string | null>(null);

  useEffect(() => refreshLinkedInstanceReport(store, library), [store, document, library]);

  useEffect(() => writeCanvasPreferences(preferences), [preferences]);

  const preview = ui.mode === 'preview';
  const primary = findStudioBlock(document.blocks, selection.blockId);
  const figures = useMemo(() => studioCheckFigures(document), [document]);
  const shownDocument = useMemo(() => (preview ? applyPreviewData(document, previewData) : document), [preview, document, previewData]);
  const blockCount = useMemo(() => flattenStudioBlocks(document.blocks).length, [document]);

  const closeAll = useCallback(() => {
    setDialog(null);
    setComponentDialog(null);
    setLayersOpen(false);
    setMenu(null);
  }, []);

  const fit = useCallback(() => {
    const state = store.getState();
    state.setZoom(fitZoom(stageInnerWidth(), state.ui.device));
  }, [store]);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      handleStudioKeyDown(event, { fitToScreen: fit, openShortcuts: () => setDialog('shortcuts'), closeAll });
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [fit, closeAll]);

  const state = () => store.getState();

  const useTemplate = (template: StudioTemplate) => {
    const next = documentFromTemplate(template);
    state().resetStudio(next);
    writeStudioAutosave(next);
  };

  const useBlank = () => {
    removeStudioAutosave();
    const next = blankStudioDocument();
    state().resetStudio(next);
    writeStudioAutosave(next);
    setDialog(null);
  };

  const updateStyle = (patch: StudioStylePatch) => {
    if ('maxWidth' in patch && patch.maxWidth === undefined) {
      const id = state().selection.blockId;
      state().updateDocument((draft) => {
        const block = findStudioBlock(draft.blocks, id);
        if (block) delete block.style.maxWidth;
      });
      return;
    }
    state().updateSelectedBlockStyle(patch);
  };

  const exportHtml = () => {
    const result = downloadStudioHtml(document);
    notifyStudio('success', 'Email HTML downloaded', `${result.fileName} • ${formatStudioFileSize(result.size)}`);
  };
  const exportText = () => {
    const result = downloadStudioText(document);
    notifyStudio('success', 'Plain-text email downloaded', `${result.fileName} • ${formatStudioFileSize(result.size)}`);
  };
  const exportPdf = () => {
    exportStudioPdf(document).then(
      (result) => {
        const pages = result.pages ?? 1;
        notifyStudio('success', 'PDF downloaded', `${result.fileName} • ${pages} page${pages === 1 ? '' : 's'} • ${formatStudioFileSize(result.size)}`);
      },
      (error: unknown) => notifyStudio('error', 'PDF export failed', failureMessage(error, 'Please try again.')),
    );
  };
  const copyHtml = () => {
    copyStudioHtml(document).then(
      (size) => notifyStudio('success', 'HTML copied', `${formatStudioFileSize(size)} copied to clipboard`),
      (error: unknown) => notifyStudio('error', 'Could not copy HTML', failureMessage(error, 'Clipboard access was denied.')),
    );
  };

  const linkedStatuses = useMemo(() => {
    const statuses: Record<string, CanvasLinkedStatus> = {};
    walkStudioBlocks(document.blocks, (block) => {
      const link = block.linkedComponent;
      if (!link) return;
      const master = library.find((component) => component.id === link.componentId);
      statuses[block.id] = {
        status: linkedInstanceStatus(link, library),
        componentName: master?.name,
        instanceVersion: normalizeComponentVersion(link.componentVersion),
        masterVersion: master ? normalizeComponentVersion(master.version) : undefined,
      };
    });
    return statuses;
  }, [document, library]);

  const openLibrary = (focus: string | null = null) => {
    setMessage(null);
    setLibrary(readComponentLibrary());
    setComponentDialog({ kind: 'library', focus });
  };

  const saveSelectionAsComponent = () => {
    const root = selectionComponentRoot(store);
    if (root) setComponentDialog({ kind: 'save', blocks: selectedComponentBlocks(store), root });
  };

  const many = selection.blockIds.length > 1;
  const selectedBlocks = selection.blockIds.map((id) => findStudioBlock(document.blocks, id)).filter((block) => block !== null);
  const allLocked = selectedBlocks.length > 0 && selectedBlocks.every((block) => block.locked === true);

  return (
    <div className={`studio-layout${preview ? ' is-preview' : ''}`}>
      <StudioToolbar
        name={document.name}
        mode={ui.mode}
        device={ui.device}
        saveState={persistence.saveState}
        canUndo={canUndo}
        canRedo={canRedo}
        layersOpen={layersOpen}
        checkBadge={figures.checkCount}
        spamBadge={figures.spam.issues.length}
        inboxScore={figures.inbox.score}
        inboxScoreClass={inboxScoreClass(figures.inbox.score)}
        onRename={(name) => state().setDocument({ ...state().document, name })}
        onMode={(mode) => state().setMode(mode)}
        onDevice={(device) => state().setDevice(device)}
        onSave={() => void persistence.saveNow()}
        onToggleLibrary={() => state().setLeftPanelOpen(!state().ui.leftPanelOpen)}
        onToggleProperties={() => state().setRightPanelOpen(!state().ui.rightPanelOpen)}
        onToggleLayers={() => setLayersOpen((open) => !open)}
        onUndo={() => state().undo()}
        onRedo={() => state().redo()}
        onOpen={setDialog}
        onDownloadHtml={exportHtml}
        onExportPdf={exportPdf}
        onCopyHtml={copyHtml}
        onDownloadText={exportText}
      />
      <div className="studio-body">
        {!preview && ui.leftPanelOpen ? (
          <StudioSidebar
            blocks={document.blocks}
            primaryId={selection.blockId}
            onAdd={(type) => state().addBlock(createStudioBlock(type), null)}
            onSelect={(id) => state().selectBlock(id, null)}
            onToggleHidden={(id, hidden) => state().setBlockHidden(id, hidden)}
          />
        ) : null}
        <StudioCanvas
          document={shownDocument}
          primaryId={selection.blockId}
          selectedIds={selection.blockIds}
          device={ui.device}
          zoom={ui.zoom}
          preview={preview}
          preferences={preferences}
          linkedStatuses={linkedStatuses}
          onSelect={(id, parentId, additive) => {
            if (id === null) state().clearSelection();
            else if (additive) state().toggleBlockSelection(id, parentId);
            else state().selectBlock(id, parentId);
          }}
          onUpdateContent={(id, html) =>
            state().updateDocument((draft) => {
              const block = findStudioBlock(draft.blocks, id);
              if (block) block.content = html;
            }, false)
          }
          onUpdateStyle={(id, patch) => state().updateBlockStyleById(id, patch)}
          onDropNew={(type, parentId, index) => state().addBlock(createStudioBlock(type), parentId, index)}
          onMoveBlock={(id, parentId, index) => state().moveBlock(id, parentId, index)}
          onDropComponent={(componentId, parentId, index) => {
            setMessage(dropComponentInstance(componentId, parentId, index, store));
            setLibrary(readComponentLibrary());
          }}
          onOpenContextMenu={(position, id) => {
            state().selectBlock(id, null);
            setMenu(contextMenuPosition(position.x, position.y, window.innerWidth, window.innerHeight));
          }}
        />
        {!preview && ui.rightPanelOpen ? (
          <StudioPropertiesPanel
            document={document}
            block={primary}
            linkedInstance={
              primary?.linkedComponent ? (
                <LinkedInstanceCard
                  document={document}
                  block={primary}
                  library={library}
                  onDocument={(next) => state().setDocument(next)}
                  onMessage={(text) => {
                    setMessage(text);
                    setLibrary(readComponentLibrary());
                  }}
                  onOpenMaster={(id) => openLibrary(id)}
                />
              ) : null
            }
            onDocument={(next) => state().setDocument(next)}
            onBlock={(patch: StudioBlockPatch) => state().updateSelectedBlock(patch)}
            onStyle={updateStyle}
            onOpenVariables={() => setDialog('variables')}
            onOpenImages={() => setDialog('images')}
            onDuplicate={() => state().duplicateSelectedBlock()}
            onDelete={() => state().deleteSelectedBlock()}
          />
        ) : null}
        {/* Inside the body, so the panel opens below the toolbar however many rows it wraps to. */}
        {layersOpen ? (
          <StudioLayersPanel
            blocks={document.blocks}
            primaryId={selection.blockId}
            selectedIds={selection.blockIds}
            onSelect={(id, additive) => (additive ? state().toggleBlockSelection(id, null) : state().selectBlock(id, null))}
            onRename={(id, name) => state().renameBlock(id, name)}
            onMove={(id, direction) => state().moveBlockRelative(id, direction)}
            onHidden={(id, hidden) => state().setBlockHidden(id, hidden)}
            onLocked={(id, locked) => state().setBlockLocked(id, locked)}
            onClose={() => setLayersOpen(false)}
          />
        ) : null}
      </div>
      <StudioStatusBar
        preview={preview}
        device={ui.device}
        blockCount={blockCount}
        selectedName={primary?.name ?? null}
        saveState={persistence.saveState}
        lastSavedAt={ui.lastSavedAt}
        zoom={ui.zoom}
        onZoom={(zoom) => state().setZoom(zoom)}
        onFit={fit}
        onShortcuts={() => setDialog('shortcuts')}
      />

      {!preview ? (
        <StudioSelectionToolbar
          count={selection.blockIds.length}
          canDistribute={canDistributeSelection(document, selection.blockIds)}
          allLocked={allLocked}
          onAlign={(alignment) => state().alignSelectedBlocks(alignment)}
          onMatchWidths={() => state().matchSelectedWidths()}
          onEqualGaps={() => state().equalizeSelectedVerticalGaps()}
          onDistribute={() => state().distributeSelectedVertically()}
          onSaveComponent={saveSelectionAsComponent}
          onDuplicate={() => (many ? state().duplicateSelectedBlocks() : state().duplicateSelectedBlock())}
          onHide={() => state().setSelectedBlocksHidden(true)}
          onToggleLock={() => state().setSelectedBlocksLocked(!allLocked)}
          onDelete={() => (many ? state().deleteSelectedBlocks() : state().deleteSelectedBlock())}
          onClear={() => state().clearSelection()}
        />
      ) : null}

      {menu ? (
        <StudioContextMenu
          model={contextMenuModel(document, selection.blockIds, selection.blockId)}
          position={menu}
          onClose={() => setMenu(null)}
          onCopy={() => void copyStudioSelection()}
          onPaste={() => void pasteStudioBlocks()}
          onDuplicate={() => (many ? state().duplicateSelectedBlocks() : state().duplicateSelectedBlock())}
          onMoveUp={() => selection.blockId && state().moveBlockRelative(selection.blockId, 'up')}
          onMoveDown={() => selection.blockId && state().moveBlockRelative(selection.blockId, 'down')}
          onToggleLock={() => state().setSelectedBlocksLocked(!contextMenuModel(document, selection.blockIds, selection.blockId).allLocked)}
          onToggleHidden={() => state().setSelectedBlocksHidden(!contextMenuModel(document, selection.blockIds, selection.blockId).allHidden)}
          onDelete={() => (many ? state().deleteSelectedBlocks() : state().deleteSelectedBlock())}
        />
      ) : null}

      {dialog === 'gallery' ? <TemplateGallery onUse={useTemplate} onBlank={useBlank} onClose={() => setDialog(null)} /> : null}
      {dialog === 'saveTemplate' ? <SaveTemplateDialog document={document} onSaved={() => undefined} onClose={() => setDialog(null)} /> : null}
      {dialog === 'sections' ? (
        <SectionLibraryDialog
          saved={savedSections}
          onSavedChange={setSavedSections}
          onInsert={(section) => {
            const insertion = sectionInsertion(state().document, section, state().selection.blockId);
            state().addBlock(insertion.block, insertion.parentId);
          }}
          onClose={() => setDialog(null)}
        />
      ) : null}
      {dialog === 'theme' ? (
        <DesignSystemDialog
          document={document}
          onApplyTheme={(theme) => state().setDocument(applyBrandTheme(state().document, theme))}
          onReplaceColor={(color, replacement) => state().setDocument(replaceDocumentColor(state().document, color, replacement))}
          onClose={() => setDialog(null)}
        />
      ) : null}
      {dialog === 'images' ? (
        <ImageLibraryDialog
          memory={imageMemory.opened ? imageMemory : { ...imageMemory, opened: true, chosen: primary?.type === 'image' ? primary.src ?? null : imageMemory.chosen }}
          onMemoryChange={setImageMemory}
          uploads={uploads}
          onUploadsChange={setUploads}
          onChoose={(src, alt) => {
            const choice = imageChoice(findStudioBlock(state().document.blocks, state().selection.blockId), src, alt);
            if (choice.kind === 'update') state().updateSelectedBlock(choice.patch);
            else state().addBlock(choice.block, state().selection.parentId);
          }}
          onClose={() => {
            setImageMemory((memory) => ({ ...memory, opened: true }));
            setDialog(null);
          }}
        />
      ) : null}
      {dialog === 'guides' ? <CanvasGuidesDialog preferences={preferences} onChange={setPreferences} onClose={() => setDialog(null)} /> : null}
      {dialog === 'previewData' ? (
        <PreviewDataDialog
          data={previewData}
          onChange={(data) => {
            setPreviewData(data);
            writeStudioPreviewData(data);
          }}
          onClose={() => setDialog(null)}
        />
      ) : null}
      {dialog === 'variables' ? (
        <VariablesDialog
          variables={studioVariableCatalogue(customVariables)}
          onInsert={(token) => {
            const content = contentWithVariable(findStudioBlock(state().document.blocks, state().selection.blockId), token);
            if (content !== null) state().updateSelectedBlock({ content });
          }}
          onCreate={(field, fallback) => setCustomVariables(addCustomVariable(customVariables, field, fallback))}
          onDelete={(id) => setCustomVariables(deleteCustomVariable(customVariables, id))}
          onClose={() => setDialog(null)}
        />
      ) : null}
      {dialog === 'shortcuts' ? <ShortcutsDialog onClose={() => setDialog(null)} /> : null}

      <button
        type="button"
        className={`studio-component-library-launcher${!preview && ui.rightPanelOpen ? ' studio-component-library-launcher--with-properties' : ''}`}
        title="Open reusable component library"
        onClick={() => openLibrary()}
      >
        Components <span className="studio-badge-count">{library.length}</span>
      </button>
      <ComponentToast message={message} onDismiss={() => setMessage(null)} />
      {componentDialog?.kind === 'library' ? (
        <ComponentLibraryDialog
          focusComponentId={componentDialog.focus}
          onInsert={(component) => {
            setMessage(insertComponentFromLibrary(component, store));
            setLibrary(readComponentLibrary());
            setComponentDialog(null);
          }}
          onMessage={setMessage}
          notify={notifyStudio}
          onLibraryChange={setLibrary}
          onClose={() => setComponentDialog(null)}
        />
      ) : null}
      {componentDialog?.kind === 'save' ? (
        <SaveComponentDialog
          blocks={componentDialog.blocks}
          root={componentDialog.root}
          onSaved={(text) => {
            setMessage(text);
            setLibrary(readComponentLibrary());
          }}
          onClose={() => setComponentDialog(null)}
        />
      ) : null}
      {dialog === 'check' ? (
        <PreSendCheckPanel
          issues={figures.issues}
          onClose={() => setDialog(null)}
          onSelectBlock={(id) => {
            state().selectBlock(id, null);
            setDialog(null);
          }}
        />
      ) : null}
      {dialog === 'spam' ? <SpamCheckerPanel report={figures.spam} onClose={() => setDialog(null)} /> : null}
      {dialog === 'inbox' ? <InboxScorePanel report={figures.inbox} onClose={() => setDialog(null)} /> : null}
      <StudioImportExportDialog open={dialog === 'importExport'} document={document} onClose={() => setDialog(null)} onImport={(next) => openImportedStudioDocument(next, store)} notify={notifyStudio} />

      {persistence.draft ? (
        <DraftRecoveryDialog draft={persistence.draft} onRestore={persistence.restoreDraft} onDiscard={persistence.discardDraft} onLater={persistence.closeDraftDialog} />
      ) : null}
      <StudioNotificationStack />
    </div>
  );
}
