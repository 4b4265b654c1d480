import { Sparkles } from 'lucide-react';
import type { NavigationItem } from './navigation';

// The page of a navigation entry that has no page of its own.
export function PlaceholderModule({ item }: { item: NavigationItem }) {
  const Icon = item.icon;
  return (
    <section className="placeholder-module" aria-labelledby="placeholder-module-title">
      <div className="placeholder-icon">
        <Icon size={34} aria-hidden="true" />
      </div>
      <span className="eyebrow">Velmora Module</span>
      <h2 id="placeholder-module-title">{item.label}</h2>
      <p className="placeholder-description">{item.description}</p>
      <div className="coming-soon-card">
        <Sparkles size={20} aria-hidden="true" />
        <div>
          <strong>Coming soon</strong>
          <p>This functionality is being prepared for a future Velmora release and is not available in this version yet.</p>
        </div>
      </div>
    </section>
  );
}
