import { Maximize, Minus, Plus } from 'lucide-react';
import { statusBarCenterLabel, zoomPresetOptions, type StudioSaveState } from './pageLogic';

export interface StudioStatusBarProps {
  preview: boolean;
  device: string;
  blockCount: number;
  selectedName: string | null;
  saveState: StudioSaveState;
  lastSavedAt: string | null;
  zoom: number;
  onZoom: (zoom: number) => void;
  onFit: () => void;
  onShortcuts: () => void;
}

function capitalised(text: string): string {
  return text.slice(0, 1).toUpperCase() + text.slice(1);
}

export function StudioStatusBar(props: StudioStatusBarProps) {
  return (
    <footer className="studio-status-bar">
      <div className="studio-status-bar__left">
        <span>{props.preview ? 'Preview mode' : 'Design mode'}</span>
        <span>{capitalised(props.device)}</span>
        <span>{props.blockCount} blocks</span>
        <span>{props.selectedName ?? 'No block selected'}</span>
        <button type="button" className="studio-link-button" title="Keyboard shortcuts" onClick={props.onShortcuts}>
          Press ? for shortcuts
        </button>
      </div>
      <div className={`studio-status-bar__center studio-status-bar__center--${props.saveState}`} aria-live="polite">
        {statusBarCenterLabel(props.saveState, props.lastSavedAt)}
      </div>
      <div className="studio-status-bar__right">
        <button type="button" className="studio-icon-button" title="Zoom out (Cmd/Ctrl -)" aria-label="Zoom out" disabled={props.zoom <= 25} onClick={() => props.onZoom(props.zoom - 10)}>
          <Minus size={14} />
        </button>
        <input type="range" min={25} max={200} step={5} aria-label="Canvas zoom" value={props.zoom} onChange={(event) => props.onZoom(Number(event.target.value))} />
        <button type="button" className="studio-icon-button" title="Zoom in (Cmd/Ctrl +)" aria-label="Zoom in" disabled={props.zoom >= 200} onClick={() => props.onZoom(props.zoom + 10)}>
          <Plus size={14} />
        </button>
        <select aria-label="Zoom preset" title="Zoom preset" value={props.zoom} onChange={(event) => props.onZoom(Number(event.target.value))}>
          {zoomPresetOptions(props.zoom).map((value) => (
            <option key={value} value={value}>
              {value}%
            </option>
          ))}
        </select>
        <button type="button" className="studio-icon-button" title="Fit email to canvas (Cmd/Ctrl Shift F)" aria-label="Fit email to canvas" onClick={props.onFit}>
          <Maximize size={14} />
        </button>
      </div>
    </footer>
  );
}
