import type { LucideIcon } from 'lucide-react';
import {
  AlignCenterHorizontal,
  AlignEndHorizontal,
  AlignHorizontalJustifyCenter,
  AlignLeft,
  AlignRight,
  AlignStartHorizontal,
  Component,
  Copy,
  EyeOff,
  Lock,
  MoveHorizontal,
  Rows3,
  StretchVertical,
  Trash2,
  Unlock,
  X,
} from 'lucide-react';
import type { BlockAlignment } from './multiBlock';

export interface StudioSelectionToolbarProps {
  count: number;
  canDistribute: boolean;
  allLocked: boolean;
  onAlign: (alignment: BlockAlignment) => void;
  onMatchWidths: () => void;
  onEqualGaps: () => void;
  onDistribute: () => void;
  onSaveComponent: () => void;
  onDuplicate: () => void;
  onHide: () => void;
  onToggleLock: () => void;
  onDelete: () => void;
  onClear: () => void;
}

const ALIGN_BUTTONS: { alignment: BlockAlignment; title: string; icon: LucideIcon }[] = [
  { alignment: 'left', title: 'Align left (L)', icon: AlignLeft },
  { alignment: 'center', title: 'Align center (C)', icon: AlignHorizontalJustifyCenter },
  { alignment: 'right', title: 'Align right (R)', icon: AlignRight },
  { alignment: 'top', title: 'Align top margins (T)', icon: AlignStartHorizontal },
  { alignment: 'middle', title: 'Align middle margins (M)', icon: AlignCenterHorizontal },
  { alignment: 'bottom', title: 'Align bottom margins (B)', icon: AlignEndHorizontal },
];

function ToolButton({ title, icon: Icon, onClick, disabled, danger }: { title: string; icon: LucideIcon; onClick: () => void; disabled?: boolean; danger?: boolean }) {
  return (
    <button type="button" className={`studio-selection-toolbar__button${danger ? ' is-danger' : ''}`} title={title} aria-label={title} disabled={disabled} onClick={onClick}>
      <Icon size={15} />
    </button>
  );
}

// The floating toolbar shown while blocks are selected.
export function StudioSelectionToolbar(props: StudioSelectionToolbarProps) {
  if (props.count < 1) return null;
  const many = props.count >= 2;
  return (
    <div className="studio-selection-toolbar studio-alignment-toolbar" role="toolbar" aria-label="Selection tools" onClick={(event) => event.stopPropagation()}>
      <span className="studio-selection-toolbar__count">{props.count} selected</span>
      {many ? (
        <>
          {ALIGN_BUTTONS.map((button) => (
            <ToolButton key={button.alignment} title={button.title} icon={button.icon} onClick={() => props.onAlign(button.alignment)} />
          ))}
          <ToolButton title="Match widths to primary selection" icon={MoveHorizontal} onClick={props.onMatchWidths} />
          <ToolButton title="Equal vertical gaps (Shift+G)" icon={Rows3} onClick={props.onEqualGaps} disabled={!props.canDistribute} />
          <ToolButton title="Distribute vertically (Shift+V)" icon={StretchVertical} onClick={props.onDistribute} disabled={!props.canDistribute} />
        </>
      ) : null}
      <ToolButton title="Save selection as component" icon={Component} onClick={props.onSaveComponent} />
      <ToolButton title="Duplicate selection" icon={Copy} onClick={props.onDuplicate} />
      <ToolButton title="Hide selection" icon={EyeOff} onClick={props.onHide} />
      <ToolButton title={props.allLocked ? 'Unlock selection' : 'Lock selection'} icon={props.allLocked ? Unlock : Lock} onClick={props.onToggleLock} />
      <ToolButton title="Delete selection" icon={Trash2} onClick={props.onDelete} danger />
      <ToolButton title="Clear selection" icon={X} onClick={props.onClear} />
    </div>
  );
}
