import { useId } from 'react';
import { Monitor, Smartphone, Tablet } from 'lucide-react';
import { type PreviewClient, previewClients, type PreviewDevice, previewDevices } from './builderTypes';
import { BlockCard } from './BlockCard';
import type { useBuilderState } from './useBuilderState';

type BuilderState = ReturnType<typeof useBuilderState>;

const deviceIcons = { desktop: Monitor, tablet: Tablet, mobile: Smartphone } as const;

export const canvasWidths: Record<PreviewDevice, number | undefined> = { desktop: undefined, tablet: 620, mobile: 390 };

interface DeviceClientProps {
  device: PreviewDevice;
  onDeviceChange: (device: PreviewDevice) => void;
  client: PreviewClient;
  onClientChange: (client: PreviewClient) => void;
}

export function DeviceClientChoice({ device, onDeviceChange, client, onClientChange }: DeviceClientProps) {
  return (
    <>
      <div className="studio-v2-devices" role="group" aria-label="Preview device">
        {previewDevices.map((entry) => {
          const Icon = deviceIcons[entry.id];
          return (
            <button
              key={entry.id}
              type="button"
              title={entry.label}
              aria-label={entry.label}
              aria-pressed={device === entry.id}
              className={device === entry.id ? 'active' : ''}
              onClick={() => onDeviceChange(entry.id)}
            >
              <Icon size={15} aria-hidden="true" />
            </button>
          );
        })}
      </div>
      <select aria-label="Email client" value={client} onChange={(event) => onClientChange(event.target.value as PreviewClient)}>
        {previewClients.map((entry) => (
          <option key={entry.id} value={entry.id}>
            {entry.label}
          </option>
        ))}
      </select>
    </>
  );
}

export function clientLabel(client: PreviewClient): string {
  return previewClients.find((entry) => entry.id === client)?.label ?? 'Standard';
}

interface CanvasPanelProps extends DeviceClientProps {
  state: BuilderState;
  value: string;
  mode: 'visual' | 'source';
  onModeChange: (mode: 'visual' | 'source') => void;
}

export function CanvasPanel({ state, value, mode, onModeChange, ...choice }: CanvasPanelProps) {
  const { layout, selectedId, dragged, actions } = state;
  const sourceId = useId();
  return (
    <section className="studio-v2-panel studio-v2-canvas-panel" aria-label="Email canvas">
      <div className="studio-v2-panel-heading">
        <span>Panel B</span>
        <h4>Email canvas</h4>
      </div>
      <div className="studio-v2-toolbar">
        <DeviceClientChoice {...choice} />
        <div className="studio-v2-segmented" role="group" aria-label="Canvas mode">
          {(['visual', 'source'] as const).map((entry) => (
            <button key={entry} type="button" aria-pressed={mode === entry} className={mode === entry ? 'active' : ''} onClick={() => onModeChange(entry)}>
              {entry === 'visual' ? 'Visual' : 'Source'}
            </button>
          ))}
        </div>
      </div>
      {mode === 'source' ? (
        <div className="studio-v2-source">
          <label htmlFor={sourceId}>HTML source</label>
          <textarea id={sourceId} rows={26} spellCheck={false} value={value} onChange={(event) => actions.editSource(event.target.value)} />
        </div>
      ) : (
        <div className={`studio-v2-stage studio-client-${choice.client}`}>
          <p className="studio-v2-stage-caption">{clientLabel(choice.client)} canvas preview</p>
          <div className="studio-v2-canvas" style={{ maxWidth: canvasWidths[choice.device] }}>
            {layout.length === 0 ? (
              <div className="studio-v2-empty">
                <strong>Build your email</strong>
                <p>Choose a starter template, content block or responsive section.</p>
              </div>
            ) : (
              layout.map((block, index) => (
                <BlockCard
                  key={block.id}
                  block={block}
                  first={index === 0}
                  last={index === layout.length - 1}
                  selected={block.id === selectedId}
                  dragging={block.id === dragged}
                  actions={actions}
                />
              ))
            )}
          </div>
        </div>
      )}
    </section>
  );
}
