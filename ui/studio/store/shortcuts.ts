// The studio's keyboard shortcuts: the table the shortcuts dialog shows, and the matching of a
// key event to an action (first match wins, in the order below).

export type StudioShortcutAction =
  | 'undo'
  | 'redo'
  | 'copy'
  | 'paste'
  | 'duplicate'
  | 'select-all'
  | 'zoom-in'
  | 'zoom-out'
  | 'zoom-reset'
  | 'fit'
  | 'delete'
  | 'next'
  | 'previous'
  | 'distribute'
  | 'equal-gaps'
  | 'align-left'
  | 'align-center'
  | 'align-right'
  | 'align-top'
  | 'align-middle'
  | 'align-bottom'
  | 'shortcuts'
  | 'escape';

export interface StudioKeyEventLike {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  target?: EventTarget | null;
}

// Keys typed into a field or into editable content belong to that field.
export function isEditableTarget(target: EventTarget | null | undefined): boolean {
  if (!target || typeof (target as Element).tagName !== 'string') return false;
  const element = target as HTMLElement;
  const tag = element.tagName.toUpperCase();
  if (tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT') return true;
  if (element.isContentEditable) return true;
  const editable = element.closest?.('[contenteditable]');
  return editable !== null && editable !== undefined && editable.getAttribute('contenteditable') !== 'false';
}

const ALIGN_KEYS: Record<string, StudioShortcutAction> = {
  l: 'align-left',
  c: 'align-center',
  r: 'align-right',
  t: 'align-top',
  m: 'align-middle',
  b: 'align-bottom',
};

export function matchStudioShortcut(event: StudioKeyEventLike): StudioShortcutAction | null {
  if (isEditableTarget(event.target)) return null;
  const mod = event.metaKey || event.ctrlKey;
  const key = event.key;
  const lower = key.length === 1 ? key.toLowerCase() : key;
  if (mod && lower === 'z') return event.shiftKey ? 'redo' : 'undo';
  if (mod && lower === 'y') return 'redo';
  if (mod && lower === 'c') return 'copy';
  if (mod && lower === 'v') return 'paste';
  if (mod && lower === 'd') return 'duplicate';
  if (mod && lower === 'a') return 'select-all';
  if (mod && (key === '+' || key === '=')) return 'zoom-in';
  if (mod && key === '-') return 'zoom-out';
  if (mod && key === '0') return 'zoom-reset';
  if (mod && event.shiftKey && lower === 'f') return 'fit';
  if (key === 'Delete' || key === 'Backspace') return 'delete';
  if (key === 'ArrowDown') return 'next';
  if (key === 'ArrowUp') return 'previous';
  if (!mod && !event.altKey && event.shiftKey && lower === 'v') return 'distribute';
  if (!mod && !event.altKey && event.shiftKey && lower === 'g') return 'equal-gaps';
  if (!mod && !event.altKey && !event.shiftKey && ALIGN_KEYS[lower]) return ALIGN_KEYS[lower];
  if (!mod && key === '?') return 'shortcuts';
  if (key === 'Escape') return 'escape';
  return null;
}

// Mod+S saves, also while typing in a field.
export function isStudioSaveShortcut(event: Pick<StudioKeyEventLike, 'key' | 'metaKey' | 'ctrlKey'>): boolean {
  return (event.metaKey || event.ctrlKey) && event.key.toLowerCase() === 's';
}

export type StudioShortcutGroup = 'History' | 'Editing' | 'Selection' | 'Alignment' | 'Workspace';

export interface StudioShortcutEntry {
  id: string;
  group: StudioShortcutGroup;
  label: string;
  keys: string[];
}

export const STUDIO_SHORTCUT_GROUPS: readonly StudioShortcutGroup[] = ['History', 'Editing', 'Selection', 'Alignment', 'Workspace'];

export const studioShortcuts: readonly StudioShortcutEntry[] = [
  { id: 'undo', group: 'History', label: 'Undo', keys: ['⌘/Ctrl', 'Z'] },
  { id: 'redo', group: 'History', label: 'Redo', keys: ['⌘/Ctrl', 'Shift', 'Z'] },
  { id: 'copy', group: 'Editing', label: 'Copy selected block', keys: ['⌘/Ctrl', 'C'] },
  { id: 'paste', group: 'Editing', label: 'Paste block', keys: ['⌘/Ctrl', 'V'] },
  { id: 'duplicate', group: 'Editing', label: 'Duplicate selection', keys: ['⌘/Ctrl', 'D'] },
  { id: 'delete', group: 'Editing', label: 'Delete selection', keys: ['Delete'] },
  { id: 'select-all', group: 'Selection', label: 'Select all blocks', keys: ['⌘/Ctrl', 'A'] },
  { id: 'next', group: 'Selection', label: 'Select next block', keys: ['↓'] },
  { id: 'previous', group: 'Selection', label: 'Select previous block', keys: ['↑'] },
  { id: 'clear', group: 'Selection', label: 'Clear selection / close dialog', keys: ['Esc'] },
  { id: 'align-left', group: 'Alignment', label: 'Align left', keys: ['L'] },
  { id: 'align-center', group: 'Alignment', label: 'Align centre', keys: ['C'] },
  { id: 'align-right', group: 'Alignment', label: 'Align right', keys: ['R'] },
  { id: 'equal-gaps', group: 'Alignment', label: 'Equalise vertical gaps', keys: ['Shift', 'G'] },
  { id: 'distribute', group: 'Alignment', label: 'Distribute vertically', keys: ['Shift', 'V'] },
  { id: 'shortcuts', group: 'Workspace', label: 'Show keyboard shortcuts', keys: ['?'] },
];
