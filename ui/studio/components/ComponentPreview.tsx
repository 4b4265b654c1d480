import type { CSSProperties } from 'react';
import type { StudioBlock } from '../model/types';
import { studioHtmlText } from '../render/sanitize';
import { isSafeStudioImageSource } from '../render/escape';

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
const num = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

// The scaled-down look of a block's style.
export function miniatureStyle(block: StudioBlock): CSSProperties {
  const { style } = block;
  const padding = style.padding ?? { top: 0, right: 0, bottom: 0, left: 0 };
  const margin = style.margin ?? { top: 0, right: 0, bottom: 0, left: 0 };
  const border = style.border ?? { width: 0, style: 'solid', color: 'transparent', radius: 0 };
  const type = style.typography;
  const css: CSSProperties = {
    fontSize: `${clamp(num(type?.fontSize) * 0.32, 5, 14)}px`,
    fontFamily: type?.fontFamily,
    fontWeight: type?.fontWeight,
    color: type?.color,
    textAlign: type?.align,
    padding: `${Math.min(num(padding.top), 18) * 0.28}px ${Math.min(num(padding.right), 24) * 0.28}px ${Math.min(num(padding.bottom), 18) * 0.28}px ${Math.min(num(padding.left), 24) * 0.28}px`,
    margin: `${Math.min(num(margin.top), 12) * 0.22}px ${Math.min(num(margin.right), 12) * 0.22}px ${Math.min(num(margin.bottom), 12) * 0.22}px ${Math.min(num(margin.left), 12) * 0.22}px`,
    borderRadius: `${Math.min(num(border.radius), 20) * 0.35}px`,
  };
  if (num(border.width) > 0) css.border = `${Math.max(1, num(border.width) * 0.35)}px ${border.style} ${border.color}`;
  if (style.backgroundColor && style.backgroundColor !== 'transparent') css.background = style.backgroundColor;
  if (style.maxWidth) css.maxWidth = `${num(style.maxWidth) * 0.32}px`;
  return css;
}

function MiniBlock({ block, depth }: { block: StudioBlock; depth: number }) {
  if (block.hidden || depth > 5) return null;
  const style = miniatureStyle(block);
  let inner;
  if (block.type === 'image') {
    inner = block.src && isSafeStudioImageSource(block.src) ? <img src={block.src} alt="" style={{ width: '100%', display: 'block' }} /> : 'Image';
  } else if (block.type === 'divider') {
    inner = <hr style={{ margin: 0 }} />;
  } else if (block.type === 'spacer') {
    inner = <div style={{ minHeight: `${Math.max(6, num(block.style.padding?.top) * 0.35)}px` }} />;
  } else if ((block.children ?? []).length > 0) {
    inner = block.children.map((child) => <MiniBlock key={child.id} block={child} depth={depth + 1} />);
  } else if (block.content) {
    inner = studioHtmlText(block.content);
  } else {
    inner = block.type === 'button' ? 'Button' : block.name;
  }
  return <div style={style}>{inner}</div>;
}

export function ComponentPreview({ root, compact = false }: { root: StudioBlock; compact?: boolean }) {
  return (
    <div className={`studio-component-rendered-preview${compact ? ' is-compact' : ''}`} aria-hidden="true">
      <MiniBlock block={root} depth={0} />
    </div>
  );
}
