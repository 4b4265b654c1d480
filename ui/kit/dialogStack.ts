// Open dialogs, oldest first. Escape and the focus trap act only on the top one, so a dialog
// opened over another closes alone.

export interface DialogEntry {
  readonly id: number;
}

let openDialogs: DialogEntry[] = [];
let counter = 0;

export function pushDialog(): DialogEntry {
  counter += 1;
  const entry = { id: counter };
  openDialogs = [...openDialogs, entry];
  return entry;
}

export function removeDialog(entry: DialogEntry): void {
  openDialogs = openDialogs.filter((open) => open !== entry);
}

export function isTopDialog(entry: DialogEntry): boolean {
  return openDialogs[openDialogs.length - 1] === entry;
}

const focusableSelector = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  'iframe',
  '[contenteditable="true"]',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

export function focusableWithin(container: HTMLElement): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>(focusableSelector)).filter(
    (element) => !element.closest('[inert]') && element.getAttribute('aria-hidden') !== 'true',
  );
}
