import { useEffect, useRef, useState } from 'react';
import { Ellipsis } from 'lucide-react';
import type { CardAction, CardMenuEntry } from './cardFigures';

interface CampaignCardMenuProps {
  name: string;
  entries: CardMenuEntry[];
  onChoose: (action: CardAction) => void;
}

// The card's action menu; it closes on any press outside it and after each choice.
export function CampaignCardMenu({ name, entries, onChoose }: CampaignCardMenuProps) {
  const [open, setOpen] = useState(false);
  const area = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return undefined;
    const onPointerDown = (event: MouseEvent) => {
      if (area.current && event.target instanceof Node && !area.current.contains(event.target)) setOpen(false);
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setOpen(false);
    };
    document.addEventListener('mousedown', onPointerDown);
    document.addEventListener('keydown', onKeyDown);
    return () => {
      document.removeEventListener('mousedown', onPointerDown);
      document.removeEventListener('keydown', onKeyDown);
    };
  }, [open]);

  return (
    <div className="campaign-card-menu-area" ref={area}>
      <button
        type="button"
        className="campaign-card-menu-button"
        aria-label={`Open actions for ${name}`}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((now) => !now)}
      >
        <Ellipsis size={18} aria-hidden="true" />
      </button>
      {open ? (
        <div className="campaign-card-menu" role="menu" aria-label={`Actions for ${name}`}>
          {entries.map((entry) => (
            <button
              key={entry.action}
              type="button"
              role="menuitem"
              className={entry.danger ? 'campaign-card-menu-item is-danger' : 'campaign-card-menu-item'}
              onClick={() => {
                setOpen(false);
                onChoose(entry.action);
              }}
            >
              {entry.label}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}
