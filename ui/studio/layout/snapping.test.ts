import { describe, expect, it } from 'vitest';
import { defaultCanvasPreferences, type CanvasPreferences } from './canvasPreferences';
import { computeSnapPreview, dropZoneLabel, type SnapInput } from './snapping';

const stage = { left: 100, top: 50, width: 490, height: 400 };

function input(pointerX: number, pointerY: number, prefs: Partial<CanvasPreferences> = {}, extra: Partial<SnapInput> = {}): SnapInput {
  return { pointerX: stage.left + pointerX, pointerY: stage.top + pointerY, stage, preferences: { ...defaultCanvasPreferences(), ...prefs }, dropLabel: 'Insert in email · position 1', ...extra };
}

describe('computeSnapPreview', () => {
  it.each([
    {
      name: 'centre 5 px away beats a grid line 10 px away',
      at: [250, 170] as const,
      prefs: { gridSize: 24 as const, snapTolerance: 8, snapToEdges: false },
      vertical: { id: 'snap-x-center-245', kind: 'center', position: 245, label: 'Canvas center' },
    },
    {
      name: 'the nearest grid line wins within the tolerance',
      at: [250, 170] as const,
      prefs: { gridSize: 8 as const, snapToCenter: false, snapToEdges: false },
      vertical: { id: 'snap-x-grid-248', kind: 'grid', position: 248, label: '248px grid' },
    },
    {
      name: 'a vertical custom guide is an x candidate',
      at: [333, 170] as const,
      prefs: { snapToGrid: false, snapToCenter: false, snapToEdges: false, guides: [{ id: 'g', axis: 'vertical' as const, position: 330 }] },
      vertical: { id: 'snap-x-custom-guide-330', kind: 'custom-guide', position: 330, label: 'Guide 330px' },
    },
    {
      name: 'hidden custom guides give no candidate',
      at: [333, 170] as const,
      prefs: { snapToGrid: false, snapToCenter: false, snapToEdges: false, customGuidesVisible: false, guides: [{ id: 'g', axis: 'vertical' as const, position: 330 }] },
      vertical: null,
    },
  ])('$name', ({ at, prefs, vertical }) => {
    const preview = computeSnapPreview(input(at[0], at[1], prefs));
    const line = preview.lines.find((entry) => entry.axis === 'vertical') ?? null;
    if (vertical === null) expect(line).toBeNull();
    else expect(line).toMatchObject({ axis: 'vertical', ...vertical });
  });

  it('shows the rounded coordinates when nothing is within the tolerance', () => {
    const preview = computeSnapPreview(input(150.4, 120.6, { gridSize: 24, snapToGrid: false, snapTolerance: 8 }));
    expect(preview.lines).toEqual([]);
    expect(preview.measurement).toEqual({ x: 162.4, y: 132.6, label: '150 × 121' });
    expect(preview.active).toBe(true);
  });

  it('joins both axes and clamps the measurement inside the stage', () => {
    const preview = computeSnapPreview(input(487, 398, { snapToGrid: false, snapToCenter: false }));
    expect(preview.lines.map((line) => line.id)).toEqual(['snap-x-edge-490', 'snap-y-edge-400']);
    expect(preview.measurement).toEqual({ x: 370, y: 366, label: 'Canvas right · Canvas bottom' });
  });

  it('takes the email area relative to the stage, and the earlier of two equal candidates', () => {
    const email = { left: stage.left + 45, top: stage.top + 20, width: 400, height: 300 };
    const preview = computeSnapPreview(input(245, 21, { snapToGrid: false }, { emailArea: email }));
    // The canvas centre (245) and the email centre (45 + 200) coincide; the canvas one comes first.
    expect(preview.lines).toEqual([
      { id: 'snap-x-center-245', axis: 'vertical', position: 245, kind: 'center', label: 'Canvas center' },
      { id: 'snap-y-edge-20', axis: 'horizontal', position: 20, kind: 'edge', label: 'Email top' },
    ]);
  });

  it('with snapping off is active with only the drop label; a tolerance of 0 counts as 8', () => {
    expect(computeSnapPreview(input(245, 10, { snapEnabled: false }))).toEqual({ active: true, lines: [], measurement: null, dropLabel: 'Insert in email · position 1' });
    const zero = computeSnapPreview(input(252, 170, { snapTolerance: 0, snapToGrid: false, snapToEdges: false }));
    expect(zero.lines.map((line) => line.label)).toEqual(['Canvas center']);
  });
});

describe('dropZoneLabel', () => {
  it.each([
    [null, 0, 'Insert in email · position 1'],
    ['section-1', 2, 'Insert inside block · position 3'],
  ])('%s at %d', (parent, position, label) => expect(dropZoneLabel(parent, position)).toBe(label));
});
