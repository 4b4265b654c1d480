export { StandaloneStudioPage } from './StandaloneStudioPage';
export { StudioEditor } from './StudioEditor';
export type { StudioEditorProps } from './StudioEditor';
export { StudioDialog } from './StudioDialog';
export type { StudioDialogProps } from './StudioDialog';
