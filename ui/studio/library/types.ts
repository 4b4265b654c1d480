// Records of the studio's content libraries: templates, sections and images.
import type { StudioBlock, StudioDocument } from '../model/types';

export type StudioTemplateCategory = 'marketing' | 'newsletter' | 'transactional' | 'sales' | 'event' | 'announcement' | 'custom';

export interface StudioTemplate {
  id: string;
  name: string;
  description: string;
  category: StudioTemplateCategory | string;
  tags: string[];
  thumbnail?: string;
  createdAt: string;
  updatedAt: string;
  source: 'builtin' | 'user';
  document: StudioDocument;
}

export type StudioSectionCategory = 'hero' | 'content' | 'features' | 'commerce' | 'social' | 'footer' | 'custom';

export interface StudioSection {
  id: string;
  name: string;
  description: string;
  category: StudioSectionCategory | string;
  source: 'builtin' | 'user';
  createdAt: string;
  updatedAt: string;
  block: StudioBlock;
}

export interface StudioImageAsset {
  id: string;
  name: string;
  source: 'preset' | 'upload';
  src: string;
}
