import { useEffect, useRef, type ReactNode } from 'react';
import { X } from 'lucide-react';
import type { ContextMenuModel } from './contextMenu';

export interface StudioContextMenuProps {
  model: ContextMenuModel;
  position: { x: number; y: number };
  onClose: () => void;
  onCopy: () => void;
  onPaste: () => void;
  onDuplicate: () => void;
  onMoveUp: () => void;
  onMoveDown: () => void;
  onToggleLock: () => void;
  onToggleHidden: () => void;
  onDelete: () => void;
}

// The block menu opened by a right click or the block's "More actions" button.
export function StudioContextMenu(props: StudioContextMenuProps) {
  const { model, position, onClose } = props;
  const menu = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;

  useEffect(() => {
    const onMouseDown = (event: MouseEvent) => {
      if (menu.current && event.target instanceof Node && !menu.current.contains(event.target)) close.current();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') close.current();
    };
    window.addEventListener('mousedown', onMouseDown);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('mousedown', onMouseDown);
      window.removeEventListener('keydown', onKey);
    };
  }, []);

  const item = (label: string, action: () => void, options: { hint?: string; disabled?: boolean; danger?: boolean } = {}): ReactNode => (
    <button
      type="button"
      role="menuitem"
      className={`studio-context-menu__item${options.danger ? ' is-danger' : ''}`}
      disabled={options.disabled}
      onClick={() => {
        action();
        onClose();
      }}
    >
      <span>{label}</span>
      {options.hint ? <kbd>{options.hint}</kbd> : null}
    </button>
  );

  return (
    <div ref={menu} className="studio-context-menu" role="menu" aria-label={model.title} style={{ left: position.x, top: position.y }} onClick={(event) => event.stopPropagation()}>
      <div className="studio-context-menu__header">
        <span>{model.title}</span>
        <button type="button" title="Close menu" aria-label="Close menu" onClick={onClose}>
          <X size={14} />
        </button>
      </div>
      {item('Copy', props.onCopy, { hint: '⌘C' })}
      {item('Paste', props.onPaste, { hint: '⌘V' })}
      {item('Duplicate', props.onDuplicate, { hint: '⌘D' })}
      <div className="studio-context-menu__separator" role="separator" />
      {item('Move up', props.onMoveUp, { disabled: !model.canMoveUp })}
      {item('Move down', props.onMoveDown, { disabled: !model.canMoveDown })}
      {item(model.lockLabel, props.onToggleLock)}
      {item(model.hideLabel, props.onToggleHidden)}
      <div className="studio-context-menu__separator" role="separator" />
      {item('Delete', props.onDelete, { hint: '⌫', danger: true })}
    </div>
  );
}
