// The interface kit: shared controls used by every screen but the studio, and the value checks
// every room shares (values.ts). Its stylesheet is kit/styles.css, loaded once by the interface
// root; it holds the dialog classes ("ui-dialog…") every dialog builds on.
export { AppButton, type AppButtonProps } from './AppButton';
export { appButtonClassName, type AppButtonSize, type AppButtonVariant } from './buttonClasses';
export { EmptyState, type EmptyStateProps } from './EmptyState';
export { SearchField, type SearchFieldProps } from './SearchField';
export { ToastProvider } from './ToastProvider';
export { useToast, type ToastApi, type ToastOptions, type ToastTone } from './toastContext';
export { ModalBackdrop, type ModalBackdropProps } from './ModalBackdrop';
export { DiscardChangesDialog, useDiscardGuard, type DiscardChangesDialogProps } from './DiscardChanges';
export { isBlank, isPlainObject } from './values';
export { containsUnsubscribeTag, isUnsubscribeTag, isUnsubscribeTagName, UNSUBSCRIBE_TAG_NAMES } from './unsubscribeTag';
export { ColorSwatchInput, type ColorSwatchInputProps } from './ColorSwatchInput';
export { rowWindow, rowTop, type RowLayout, type RowWindow } from './rowWindow';
export { useRowWindow, type UseRowWindow } from './useRowWindow';
export { forEachInSlices, nextTurn, SLICE_BUDGET_MS } from './yieldingSlices';
export { searchNeedle, searchTexts, type SearchFields, type SearchTexts } from './searchText';
export { SandboxedHtmlFrame, type SandboxedHtmlFrameProps } from './SandboxedHtmlFrame';
export { sandboxedPreviewDocument, PREVIEW_FRAME_SANDBOX } from './sandboxDocument';
