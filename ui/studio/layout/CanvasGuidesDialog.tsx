import { Trash2 } from 'lucide-react';
import { StudioDialog } from '../page/StudioDialog';
import { createCanvasGuide, defaultCanvasPreferences, GRID_SIZES, guidePosition, type CanvasPreferences } from './canvasPreferences';

export interface CanvasGuidesDialogProps {
  preferences: CanvasPreferences;
  onChange: (preferences: CanvasPreferences) => void;
  onClose: () => void;
}

function Toggle({ label, hint, checked, disabled, onChange }: { label: string; hint: string; checked: boolean; disabled?: boolean; onChange: (value: boolean) => void }) {
  return (
    <label className={`studio-toggle-row${disabled ? ' is-disabled' : ''}`}>
      <span>
        <strong>{label}</strong>
        <small>{hint}</small>
      </span>
      <input type="checkbox" role="switch" checked={checked} disabled={disabled} onChange={(event) => onChange(event.target.checked)} />
    </label>
  );
}

// Grid, rulers, guides and snapping. Every change is applied and stored at once.
export function CanvasGuidesDialog({ preferences, onChange, onClose }: CanvasGuidesDialogProps) {
  const set = (patch: Partial<CanvasPreferences>) => onChange({ ...preferences, ...patch });
  const snappingOff = !preferences.snapEnabled;
  return (
    <StudioDialog
      title="Canvas Guides"
      subtitle="Configure grid, rulers, and visual alignment guides"
      onClose={onClose}
      className="studio-guides-dialog"
      footer={
        <>
          <button type="button" className="studio-secondary-button" onClick={() => onChange(defaultCanvasPreferences())}>
            Reset
          </button>
          <button type="button" className="studio-primary-button" onClick={onClose}>
            Done
          </button>
        </>
      }
    >
      <section className="studio-dialog-section">
        <h3>Grid overlay</h3>
        <Toggle label="Show grid" hint="Displays a visual spacing grid behind the email." checked={preferences.gridVisible} onChange={(gridVisible) => set({ gridVisible })} />
        <div className="studio-segmented" role="group" aria-label="Grid size">
          {GRID_SIZES.map((size) => (
            <button key={size} type="button" aria-pressed={preferences.gridSize === size} className={preferences.gridSize === size ? 'is-active' : ''} onClick={() => set({ gridSize: size })}>
              {size}px
            </button>
          ))}
        </div>
      </section>
      <section className="studio-dialog-section">
        <h3>Rulers and guides</h3>
        <Toggle label="Show rulers" hint="Display horizontal and vertical measurement rulers." checked={preferences.rulersVisible} onChange={(rulersVisible) => set({ rulersVisible })} />
        <Toggle label="Center guides" hint="Show email center and vertical midpoint guides." checked={preferences.centerGuidesVisible} onChange={(centerGuidesVisible) => set({ centerGuidesVisible })} />
        <Toggle label="Custom guides" hint="Show manually added horizontal and vertical guides." checked={preferences.customGuidesVisible} onChange={(customGuidesVisible) => set({ customGuidesVisible })} />
      </section>
      <section className="studio-dialog-section">
        <h3>
          Smart snapping <small>{preferences.snapTolerance}px tolerance</small>
        </h3>
        <Toggle label="Enable smart snapping" hint="Shows magnetic alignment guides while dragging blocks." checked={preferences.snapEnabled} onChange={(snapEnabled) => set({ snapEnabled })} />
        <Toggle label="Snap to grid" hint="Uses the selected canvas grid size as a snap target." checked={preferences.snapToGrid} disabled={snappingOff} onChange={(snapToGrid) => set({ snapToGrid })} />
        <Toggle label="Snap to centers" hint="Detects canvas and email center alignment." checked={preferences.snapToCenter} disabled={snappingOff} onChange={(snapToCenter) => set({ snapToCenter })} />
        <Toggle label="Snap to edges" hint="Detects email and canvas boundaries." checked={preferences.snapToEdges} disabled={snappingOff} onChange={(snapToEdges) => set({ snapToEdges })} />
        <label className="studio-field studio-range-field">
          <span>
            <strong>Snap tolerance</strong>
            <small>How close the pointer must be to activate a guide.</small>
          </span>
          <input
            type="range"
            min={4}
            max={20}
            step={1}
            aria-label="Snap tolerance"
            value={preferences.snapTolerance}
            disabled={snappingOff}
            onChange={(event) => set({ snapTolerance: Number(event.target.value) })}
          />
          <output>{preferences.snapTolerance}px</output>
        </label>
      </section>
      <section className="studio-dialog-section">
        <h3>
          Custom guides <small>{preferences.guides.length} saved</small>
        </h3>
        <div className="studio-dialog-actions">
          <button type="button" className="studio-secondary-button" onClick={() => set({ guides: [...preferences.guides, createCanvasGuide('vertical')] })}>
            Vertical Guide
          </button>
          <button type="button" className="studio-secondary-button" onClick={() => set({ guides: [...preferences.guides, createCanvasGuide('horizontal')] })}>
            Horizontal Guide
          </button>
        </div>
        {preferences.guides.length === 0 ? (
          <p className="studio-muted">No custom guides yet.</p>
        ) : (
          <ul className="studio-guide-list">
            {preferences.guides.map((guide) => (
              <li key={guide.id}>
                <span>{guide.axis}</span>
                <input
                  type="number"
                  min={0}
                  aria-label={`${guide.axis} guide position`}
                  value={guide.position}
                  onChange={(event) =>
                    set({ guides: preferences.guides.map((entry) => (entry.id === guide.id ? { ...entry, position: guidePosition(event.target.value) } : entry)) })
                  }
                />
                <span>px</span>
                <button
                  type="button"
                  className="studio-icon-button"
                  title="Delete guide"
                  aria-label="Delete guide"
                  onClick={() => set({ guides: preferences.guides.filter((entry) => entry.id !== guide.id) })}
                >
                  <Trash2 size={14} />
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>
    </StudioDialog>
  );
}
