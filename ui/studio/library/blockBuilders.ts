// Small builders for the blocks of the built-in templates and sections.
import { createStudioBlock } from '../model/blocks';
import type { StudioBlock, StudioTextAlign } from '../model/types';

export interface TextOptions {
  align?: StudioTextAlign;
  size?: number;
  weight?: number;
}

function withText(type: 'heading' | 'text' | 'button' | 'footer', content: string, options: TextOptions = {}): StudioBlock {
  const block = createStudioBlock(type);
  block.content = content;
  if (options.align) block.style.typography.align = options.align;
  if (options.size !== undefined) block.style.typography.fontSize = options.size;
  if (options.weight !== undefined) block.style.typography.fontWeight = options.weight;
  return block;
}

export const heading = (content: string, options?: TextOptions) => withText('heading', content, options);
export const text = (content: string, options?: TextOptions) => withText('text', content, options);
export const footer = (content: string) => withText('footer', content);

export function button(content: string, options: TextOptions & { href?: string } = {}): StudioBlock {
  const block = withText('button', content, options);
  if (options.href !== undefined) block.href = options.href;
  return block;
}

export function image(src: string, alt: string): StudioBlock {
  const block = createStudioBlock('image');
  block.src = src;
  block.alt = alt;
  return block;
}

export const divider = () => createStudioBlock('divider');

export function section(children: StudioBlock[], background = '#ffffff'): StudioBlock {
  const block = createStudioBlock('section');
  block.style.backgroundColor = background;
  block.children = children;
  return block;
}

// A two-column block whose columns hold the given blocks instead of their default text.
export function columns(left: StudioBlock[], right: StudioBlock[]): StudioBlock {
  const block = createStudioBlock('columns');
  block.children[0].children = left;
  block.children[1].children = right;
  return block;
}

export function placeholderPhoto(seed: string, width: number): string {
  return `https://picsum.photos/seed/velmora-${seed}/${width}/${Math.round((width * 9) / 16)}`;
}
