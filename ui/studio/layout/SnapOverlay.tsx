import type { SnapPreview } from './snapping';

// The live snapping lines, the measurement and the drop label, drawn over the stage.
export function SnapOverlay({ preview }: { preview: SnapPreview }) {
  if (!preview.active) return null;
  return (
    <div className="studio-snap-overlay" aria-hidden="true">
      {preview.lines.map((line) => (
        <div
          key={line.id}
          className={`studio-live-snap-line studio-live-snap-line--${line.axis} studio-live-snap-line--${line.kind}`}
          style={line.axis === 'vertical' ? { left: line.position } : { top: line.position }}
        >
          <span>{line.label}</span>
        </div>
      ))}
      {preview.measurement ? (
        <div className="studio-snap-measurement" style={{ left: preview.measurement.x, top: preview.measurement.y }}>
          {preview.measurement.label}
        </div>
      ) : null}
      {preview.dropLabel ? <div className="studio-snap-drop-label">{preview.dropLabel}</div> : null}
    </div>
  );
}
