import { Fragment, type CSSProperties, type MouseEvent, type ReactNode } from 'react';
import { GripVertical, Lock, MoreHorizontal } from 'lucide-react';
import { socialLinksForDisplay, studioSocialGlyph } from '../model/blocks';
import type { StudioBlock } from '../model/types';
import { ResizeHandles } from '../layout/ResizeHandles';
import { safeImageSource } from '../render/escape';
import { sanitizeStudioLinkLabel, sanitizeStudioRichText } from '../render/sanitize';
import { mergeStudioStyle } from '../store/documentOps';
import { beginStudioDrag, clearStudioDrag, endStudioDrag, writeStudioDragData } from '../store/drag';
import { useCanvasContext } from './canvasContext';
import { canvasBlockStyle, isLiveHref, spacerHeight } from './canvasGeometry';
import { StudioDropZone } from './StudioDropZone';
import { StudioRichTextEditor } from './StudioRichTextEditor';
import { linkedBadgeLabel, linkedBadgeTooltip } from './types';

interface BlockProps {
  block: StudioBlock;
  parentId: string | null;
}

function SafeHtml({ html, className, style }: { html: string | undefined; className?: string; style?: CSSProperties }) {
  return <div className={className} style={style} dangerouslySetInnerHTML={{ __html: sanitizeStudioRichText(html ?? '') }} />;
}

// One block of the document as the e-mail shows it, with its design-mode decorations.
export function StudioCanvasBlock({ block, parentId }: BlockProps) {
  const canvas = useCanvasContext();
  if (block.hidden) return null;
  const { preview } = canvas;
  const selected = canvas.selectedIds.has(block.id);
  const primary = canvas.primaryId === block.id;
  const locked = block.locked === true;
  const style =
    canvas.resizePreview && canvas.resizePreview.blockId === block.id ? mergeStudioStyle(block.style, canvas.resizePreview.patch) : block.style;

  const classes = ['studio-canvas-block', `studio-canvas-block--${block.type}`];
  if (selected) classes.push('is-selected');
  if (primary) classes.push('is-primary-selected');
  if (locked) classes.push('is-locked');

  const onClick = (event: MouseEvent<HTMLElement>) => {
    if (preview) return;
    event.stopPropagation();
    canvas.onSelect(block.id, parentId, event.shiftKey || event.metaKey || event.ctrlKey);
  };

  const onContextMenu = (event: MouseEvent<HTMLElement>) => {
    if (preview) return;
    event.preventDefault();
    event.stopPropagation();
    canvas.onOpenContextMenu({ x: event.clientX, y: event.clientY }, block.id);
  };

  const linked = block.linkedComponent ? canvas.linkedStatuses[block.id] ?? { status: 'current' as const } : null;

  const decorations: ReactNode = preview ? null : (
    <>
      {linked ? (
        <span className={`studio-linked-status-badge studio-linked-status-badge--${linked.status}`} title={linkedBadgeTooltip(linked)}>
          {linkedBadgeLabel(linked.status)}
        </span>
      ) : null}
      {primary ? (
        <>
          <span className="studio-block-label">
            {block.name}
            {locked ? <Lock size={11} aria-label="Locked" /> : null}
          </span>
          <span className="studio-block-tools">
            <span
              className="studio-block-drag-handle"
              role="button"
              tabIndex={-1}
              draggable={!locked}
              title={locked ? 'Unlock block to move' : 'Drag block'}
              aria-label={locked ? 'Unlock block to move' : 'Drag block'}
              onDragStart={(event) => {
                if (locked) {
                  event.preventDefault();
                  return;
                }
                event.stopPropagation();
                beginStudioDrag({ kind: 'existing', blockId: block.id });
                writeStudioDragData(event.dataTransfer, { kind: 'existing', blockId: block.id });
              }}
              onDragEnd={(event) => {
                // Only a drag that ends over the stage falls back to the last zone it hovered.
                const under = typeof document.elementFromPoint === 'function' ? document.elementFromPoint(event.clientX, event.clientY) : null;
                if (under?.closest('.studio-email-stage')) endStudioDrag();
                else clearStudioDrag();
              }}
            >
              <GripVertical size={14} />
            </span>
            <button
              type="button"
              title="More actions"
              aria-label="More actions"
              onClick={(event) => {
                event.stopPropagation();
                const rect = event.currentTarget.getBoundingClientRect();
                canvas.onOpenContextMenu({ x: rect.left, y: rect.bottom }, block.id);
              }}
            >
              <MoreHorizontal size={14} />
            </button>
          </span>
          {!locked ? (
            <ResizeHandles
              style={block.style}
              onPreview={(patch) => canvas.setResizePreview(patch ? { blockId: block.id, patch } : null)}
              onCommit={(patch) => canvas.onUpdateStyle(block.id, patch)}
            />
          ) : null}
        </>
      ) : null}
    </>
  );

  const common = {
    'data-studio-block-id': block.id,
    className: classes.join(' '),
    onClick,
    onContextMenu,
  };

  const boxStyle = canvasBlockStyle(style);
  const editable = !preview && !locked;
  const richText = (className?: string, textStyle?: CSSProperties) =>
    preview || locked ? (
      <SafeHtml html={block.content} className={['studio-rich-text-static', className].filter(Boolean).join(' ')} style={textStyle} />
    ) : (
      <StudioRichTextEditor
        value={block.content ?? ''}
        className={className}
        style={textStyle}
        readOnly={!editable}
        selected={primary}
        onChange={(html) => canvas.onUpdateContent(block.id, html)}
        onFocus={() => {
          if (!primary) canvas.onSelect(block.id, parentId, false);
        }}
      />
    );

  switch (block.type) {
    case 'section':
      return (
        <section {...common} style={boxStyle}>
          {decorations}
          <BlockList blocks={block.children} parentId={block.id} emptyText={preview ? null : 'Drop content blocks inside this section'} />
        </section>
      );
    case 'columns':
      return (
        <div {...common} className={`${common.className} studio-columns-block`} style={boxStyle}>
          {decorations}
          <div className="studio-columns-row">
            {block.children.map((child) => (
              <div key={child.id} className="studio-column-block">
                <StudioCanvasBlock block={child} parentId={block.id} />
              </div>
            ))}
          </div>
        </div>
      );
    case 'heading':
      return (
        <div {...common} style={boxStyle}>
          {decorations}
          {richText('studio-heading-rich-text')}
        </div>
      );
    case 'text':
      return (
        <div {...common} style={boxStyle}>
          {decorations}
          {richText()}
        </div>
      );
    case 'footer':
      return (
        <footer {...common} style={boxStyle}>
          {decorations}
          {richText()}
        </footer>
      );
    case 'button': {
      const linkStyle: CSSProperties = {
        display: 'inline-block',
        minWidth: 140,
        padding: '13px 22px',
        borderRadius: style.border.radius === 0 ? 8 : style.border.radius,
        background: '#7f1d1d',
        color: style.typography.color,
        fontFamily: style.typography.fontFamily,
        fontSize: style.typography.fontSize,
        fontWeight: style.typography.fontWeight,
        lineHeight: 1.2,
        textDecoration: 'none',
      };
      const live = preview && isLiveHref(block.href);
      return (
        <div {...common} style={{ ...boxStyle, backgroundColor: 'transparent' }}>
          {decorations}
          <a
            className="studio-button-link"
            style={linkStyle}
            href={live ? block.href : undefined}
            target={live ? '_blank' : undefined}
            rel={live ? 'noopener noreferrer' : undefined}
            onClick={(event) => {
              if (!preview) event.preventDefault();
            }}
          >
            {editable ? richText('studio-button-rich-text') : <span dangerouslySetInnerHTML={{ __html: sanitizeStudioLinkLabel(block.content ?? '') }} />}
          </a>
        </div>
      );
    }
    case 'image': {
      const picture = (
        <img
          src={safeImageSource(block.src)}
          alt={block.alt ?? ''}
          style={{ display: 'block', width: '100%', height: 'auto', borderRadius: style.border.radius }}
          draggable={false}
        />
      );
      return (
        <div {...common} style={boxStyle}>
          {decorations}
          {preview && isLiveHref(block.href) ? (
            <a href={block.href} target="_blank" rel="noopener noreferrer">
              {picture}
            </a>
          ) : (
            picture
          )}
        </div>
      );
    }
    case 'divider':
      return (
        <div {...common} style={boxStyle}>
          {decorations}
          <hr style={{ margin: 0, border: 0, borderTop: `${Math.max(1, style.border.width)}px ${style.border.style} ${style.border.color}` }} />
        </div>
      );
    case 'spacer': {
      const height = spacerHeight(style);
      return (
        <div
          {...common}
          className={`${common.className} studio-spacer-block`}
          style={{ ...boxStyle, padding: 0, height, minHeight: height }}
          aria-label={`Spacer ${height} pixels`}
        >
          {decorations}
          {preview ? null : <span className="studio-spacer-block__guide" />}
        </div>
      );
    }
    case 'social': {
      const links = socialLinksForDisplay(block).filter((link) => link.enabled && (!preview || link.url.trim() !== ''));
      return (
        <div {...common} className={`${common.className} studio-social-block`} style={boxStyle}>
          {decorations}
          <ul role="list" aria-label="Social links" className="studio-social-list">
            {links.map((link) => {
              const content = (
                <>
                  <span className="studio-social-glyph" aria-hidden="true">
                    {studioSocialGlyph(link)}
                  </span>
                  <span>{link.label}</span>
                </>
              );
              return (
                <li key={link.platform}>
                  {preview && isLiveHref(link.url) ? (
                    <a href={link.url.trim()} target="_blank" rel="noreferrer">
                      {content}
                    </a>
                  ) : (
                    <span className="studio-social-item">{content}</span>
                  )}
                </li>
              );
            })}
          </ul>
          {!preview && links.length === 0 ? <p className="studio-social-empty">Enable social networks in Properties.</p> : null}
        </div>
      );
    }
  }
}

// A list of blocks with a drop zone before the first and after each (none in Preview mode).
export function BlockList({ blocks, parentId, emptyText }: { blocks: StudioBlock[]; parentId: string | null; emptyText: string | null }) {
  const canvas = useCanvasContext();
  const zone = (position: number) =>
    canvas.preview ? null : <StudioDropZone parentId={parentId} position={position} onHover={canvas.onZoneHover} onDrop={canvas.onZoneDrop} />;
  return (
    <>
      {blocks.length === 0 && emptyText ? <p className="studio-empty-container">{emptyText}</p> : null}
      {zone(0)}
      {blocks.map((child, index) => (
        <Fragment key={child.id}>
          <StudioCanvasBlock block={child} parentId={parentId} />
          {zone(index + 1)}
        </Fragment>
      ))}
    </>
  );
}
