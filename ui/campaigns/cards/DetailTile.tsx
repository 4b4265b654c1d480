import type { ReactNode } from 'react';

export type TileTone = 'neutral' | 'success' | 'danger';

export function DetailTile({ label, value, hint, tone = 'neutral' }: { label: string; value: ReactNode; hint?: ReactNode; tone?: TileTone }) {
  return (
    <div className={`campaign-detail-tile is-${tone}`}>
      <span>{label}</span>
      <strong>{value}</strong>
      {hint !== undefined ? <small>{hint}</small> : null}
    </div>
  );
}

export function DefinitionCard({ title, description, rows }: { title: string; description: string; rows: [string, ReactNode][] }) {
  return (
    <section className="campaign-detail-card">
      <header>
        <h3>{title}</h3>
        <p>{description}</p>
      </header>
      <dl>
        {rows.map(([term, value]) => (
          <div key={term}>
            <dt>{term}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
    </section>
  );
}
