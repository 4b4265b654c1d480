// Reusable components: a block tree saved under a name, with versions and a snapshot history.

import type { StudioBlock } from '../model/types';

export type StudioComponentCategory =
  | 'header'
  | 'hero'
  | 'content'
  | 'features'
  | 'cta'
  | 'commerce'
  | 'testimonial'
  | 'faq'
  | 'footer'
  | 'button'
  | 'image'
  | 'custom';

export const STUDIO_COMPONENT_CATEGORIES: readonly { value: StudioComponentCategory; label: string }[] = [
  { value: 'header', label: 'Headers' },
  { value: 'hero', label: 'Heroes' },
  { value: 'content', label: 'Content' },
  { value: 'features', label: 'Feature sections' },
  { value: 'cta', label: 'Calls to action' },
  { value: 'commerce', label: 'Commerce' },
  { value: 'testimonial', label: 'Testimonials' },
  { value: 'faq', label: 'FAQs' },
  { value: 'footer', label: 'Footers' },
  { value: 'button', label: 'Buttons' },
  { value: 'image', label: 'Images' },
  { value: 'custom', label: 'Custom' },
];

export interface StudioComponent {
  id: string;
  name: string;
  description: string;
  category: StudioComponentCategory | string;
  tags: string[];
  version: number;
  createdAt: string;
  updatedAt: string;
  favorite: boolean;
  pinned: boolean;
  useCount: number;
  lastUsedAt: string | null;
  source: 'user' | 'imported';
  fingerprint: string;
  rootBlock: StudioBlock;
}

export type ComponentSnapshotReason = 'created' | 'imported' | 'metadata-update' | 'before-rollback' | 'manual-snapshot';

export interface ComponentSnapshot {
  snapshotId: string;
  componentId: string;
  version: number;
  capturedAt: string;
  reason: ComponentSnapshotReason | string;
  component: StudioComponent;
}

export type LinkedInstanceStatus = 'detached' | 'missing' | 'outdated' | 'current';
