import { useRef, useState, type ChangeEvent } from 'react';
import { Download, ImagePlus, Plus, Upload } from 'lucide-react';
import {
  blockLabel,
  type BrandKit,
  brandFontChoices,
  type BuilderAsset,
  contentBlockPalette,
  type PaletteEntry,
  sectionPalette,
} from './builderTypes';
import { useBuilderAssetStore } from './builderAssetStore';
import { useBuilderLibraryStore } from './builderLibraryStore';
import { builderStarters, createBuilderBlock } from './createBlock';
import { downloadFile } from '../../platform/download';
import { LAYOUT_FILE_NAME, LAYOUT_FILE_TYPE, layoutFileText, readLayoutFile } from './layoutFile';
import type { useBuilderState } from './useBuilderState';
import { ColorSwatchInput } from '../../kit';

type BuilderState = ReturnType<typeof useBuilderState>;
type LibraryGroup = 'build' | 'resources';
type LibraryTab = 'templates' | 'blocks' | 'layouts' | 'assets' | 'saved' | 'brand';

const groupTabs: Record<LibraryGroup, LibraryTab[]> = {
  build: ['templates', 'blocks', 'layouts'],
  resources: ['assets', 'saved', 'brand'],
};

export const MAX_ASSET_BYTES = 2_000_000;
export const BUILDER_ALERTS = {
  notImage: 'Please select an image file.',
  tooLarge: 'For launch stability, use an image smaller than 2 MB.',
  replaceLayout: 'Replace the current visual layout with this starter template?',
} as const;

function capitalised(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

function readAsDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(typeof reader.result === 'string' ? reader.result : '');
    reader.onerror = () => reject(reader.error ?? new Error('The image could not be read.'));
    reader.readAsDataURL(file);
  });
}

interface LibraryPanelProps {
  state: BuilderState;
  brandKit: BrandKit;
  onBrandKitChange: (kit: BrandKit) => void;
}

export function LibraryPanel({ state, brandKit, onBrandKitChange }: LibraryPanelProps) {
  const [group, setGroup] = useState<LibraryGroup>('build');
  const [tab, setTab] = useState<LibraryTab>('templates');
  const savedBlocks = useBuilderLibraryStore((library) => library.savedBlocks);
  const assets = useBuilderAssetStore((library) => library.assets);
  const addAsset = useBuilderAssetStore((library) => library.addAsset);
  const imageInput = useRef<HTMLInputElement>(null);
  const layoutInput = useRef<HTMLInputElement>(null);
  const { actions } = state;

  const chooseGroup = (next: LibraryGroup) => {
    setGroup(next);
    if (!groupTabs[next].includes(tab)) setTab(groupTabs[next][0]);
  };

  const applyStarter = (id: string) => {
    const starter = builderStarters.find((candidate) => candidate.id === id);
    if (!starter) return;
    if (state.layout.length > 0 && !window.confirm(BUILDER_ALERTS.replaceLayout)) return;
    const blocks = starter.blocks(brandKit);
    actions.replace(blocks, blocks[0]?.id ?? null);
    setGroup('build');
    setTab('blocks');
  };

  const uploadImage = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (!file) return;
    if (!file.type.startsWith('image/')) {
      window.alert(BUILDER_ALERTS.notImage);
      return;
    }
    if (file.size > MAX_ASSET_BYTES) {
      window.alert(BUILDER_ALERTS.tooLarge);
      return;
    }
    try {
      addAsset(file.name, await readAsDataUrl(file));
    } catch (error) {
      window.alert(error instanceof Error ? error.message : 'The image could not be read.');
    }
  };

  // Into the selected image or header, else as a new image block.
  const chooseAsset = (asset: BuilderAsset) => {
    const target = state.selectedBlock;
    if (target && (target.type === 'image' || target.type === 'header')) {
      actions.update(target.id, { url: asset.dataUrl, alt: asset.name });
      return;
    }
    actions.append({ ...createBuilderBlock('image', brandKit), url: asset.dataUrl, alt: asset.name });
  };

  const importLayout = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (!file) return;
    let text = '';
    try {
      text = await file.text();
    } catch {
      // An unreadable file is an invalid one.
    }
    const result = readLayoutFile(text, brandKit);
    if (!result.ok) {
      window.alert(result.message);
      return;
    }
    if (result.kit) onBrandKitChange(result.kit);
    actions.replace(result.blocks, result.blocks[0]?.id ?? null, result.kit ?? brandKit);
  };

  const palette = (entries: readonly PaletteEntry[]) => (
    <div className="studio-v2-palette">
      {entries.map((entry) => (
        <button key={entry.type} type="button" className="studio-v2-palette-item" onClick={() => actions.add(entry.type)}>
          <span>
            <strong>{entry.label}</strong>
            <small>{entry.description}</small>
          </span>
          <Plus size={15} aria-hidden="true" />
        </button>
      ))}
    </div>
  );

  return (
    <aside className="studio-v2-panel studio-v2-library" aria-label="Content library">
      <div className="studio-v2-panel-heading">
        <span>Panel A</span>
        <h4>Content library</h4>
      </div>
      <div className="studio-v2-segmented" role="group" aria-label="Library group">
        {(['build', 'resources'] as const).map((entry) => (
          <button key={entry} type="button" aria-pressed={group === entry} className={group === entry ? 'active' : ''} onClick={() => chooseGroup(entry)}>
            {entry === 'build' ? 'Build' : 'Resources'}
          </button>
        ))}
      </div>
      <div className="studio-v2-tabs" role="tablist" aria-label="Library sections">
        {groupTabs[group].map((entry) => (
          <button key={entry} type="button" role="tab" aria-selected={tab === entry} className={tab === entry ? 'active' : ''} onClick={() => setTab(entry)}>
            {capitalised(entry)}
          </button>
        ))}
      </div>

      {tab === 'templates' ? (
        <section>
          <h5>Starter templates</h5>
          <div className="studio-v2-palette">
            {builderStarters.map((starter) => (
              <button key={starter.id} type="button" className="studio-v2-palette-item" onClick={() => applyStarter(starter.id)}>
                <span>
                  <strong>{starter.name}</strong>
                  <small>{starter.description}</small>
                </span>
              </button>
            ))}
          </div>
        </section>
      ) : null}
      {tab === 'blocks' ? (
        <section>
          <h5>Content blocks</h5>
          {palette(contentBlockPalette)}
        </section>
      ) : null}
      {tab === 'layouts' ? (
        <section>
          <h5>Responsive sections</h5>
          {palette(sectionPalette)}
        </section>
      ) : null}
      {tab === 'assets' ? (
        <section>
          <h5>Asset library</h5>
          <button type="button" className="studio-v2-secondary" onClick={() => imageInput.current?.click()}>
            <ImagePlus size={15} aria-hidden="true" /> Upload image
          </button>
          <input ref={imageInput} type="file" accept="image/*" hidden aria-label="Image file" onChange={(event) => void uploadImage(event)} />
          {assets.length === 0 ? (
            <p className="studio-v2-muted">Upload images up to 2 MB. Stored locally.</p>
          ) : (
            <div className="studio-v2-assets">
              {assets.map((asset) => (
                <button key={asset.id} type="button" className="studio-v2-asset" title={asset.name} onClick={() => chooseAsset(asset)}>
                  <img src={asset.dataUrl} alt="" />
                </button>
              ))}
            </div>
          )}
        </section>
      ) : null}
      {tab === 'saved' ? (
        <section>
          <h5>Reusable sections</h5>
          {savedBlocks.length === 0 ? (
            <p className="studio-v2-muted">Save selected blocks from Panel C.</p>
          ) : (
            <div className="studio-v2-palette">
              {savedBlocks.map((saved) => (
                <button key={saved.id} type="button" className="studio-v2-palette-item" onClick={() => actions.insertSaved(saved.block)}>
                  <span>
                    <strong>{saved.name}</strong>
                    <small>{blockLabel(saved.block.type)}</small>
                  </span>
                  <Plus size={15} aria-hidden="true" />
                </button>
              ))}
            </div>
          )}
          <div className="studio-v2-row">
            <button
              type="button"
              className="studio-v2-secondary"
              onClick={() => downloadFile(layoutFileText(brandKit, state.layout), LAYOUT_FILE_NAME, LAYOUT_FILE_TYPE)}
            >
              <Download size={15} aria-hidden="true" /> Export
            </button>
            <button type="button" className="studio-v2-secondary" onClick={() => layoutInput.current?.click()}>
              <Upload size={15} aria-hidden="true" /> Import
            </button>
            <input ref={layoutInput} type="file" accept="application/json" hidden aria-label="Layout file" onChange={(event) => void importLayout(event)} />
          </div>
        </section>
      ) : null}
      {tab === 'brand' ? <BrandKitForm kit={brandKit} onChange={onBrandKitChange} /> : null}
    </aside>
  );
}

function BrandKitForm({ kit, onChange }: { kit: BrandKit; onChange: (kit: BrandKit) => void }) {
  const set = (patch: Partial<BrandKit>) => onChange({ ...kit, ...patch });
  return (
    <section className="studio-v2-form">
      <h5>Brand kit</h5>
      <label>
        <span>Brand name</span>
        <input value={kit.name} onChange={(event) => set({ name: event.target.value })} />
      </label>
      <label>
        <span>Logo URL</span>
        <input value={kit.logoUrl} placeholder="https://" onChange={(event) => set({ logoUrl: event.target.value })} />
      </label>
      <label>
        <span>Font family</span>
        <select value={kit.fontFamily} onChange={(event) => set({ fontFamily: event.target.value })}>
          {brandFontChoices.includes(kit.fontFamily) ? null : <option value={kit.fontFamily}>{kit.fontFamily}</option>}
          {brandFontChoices.map((font) => (
            <option key={font} value={font}>
              {font}
            </option>
          ))}
        </select>
      </label>
      <label>
        <span>Primary</span>
        <ColorSwatchInput value={kit.primaryColor} onChange={(event) => set({ primaryColor: event.target.value })} />
      </label>
      <label>
        <span>Accent</span>
        <ColorSwatchInput value={kit.accentColor} onChange={(event) => set({ accentColor: event.target.value })} />
      </label>
    </section>
  );
}
