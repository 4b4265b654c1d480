export type { PickedEmailAttachment } from './types';
