import type { ReactNode } from 'react';

export function SectionHeading({ icon, title, help }: { icon: ReactNode; title: string; help: string }) {
  return (
    <div className="form-section-heading">
      {icon}
      <div>
        <strong>{title}</strong>
        <p>{help}</p>
      </div>
    </div>
  );
}

// Shown in place of a section's controls while the store it needs is empty.
export function EmptyStoreNotice({ title, text }: { title: string; text: string }) {
  return (
    <div className="campaign-no-contact-lists">
      <strong>{title}</strong>
      <p>{text}</p>
    </div>
  );
}

export function Figure({ label, value }: { label: string; value: number }) {
  return (
    <div className="campaign-figure">
      <span>{label}</span>
      <strong>{value.toLocaleString()}</strong>
    </div>
  );
}
