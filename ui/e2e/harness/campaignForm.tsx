// A page that mounts the campaign form over the stores the test seeded, and shows every input
// the form submits.
import { StrictMode, useState } from 'react';
import { createRoot } from 'react-dom/client';
import '../../kit/styles.css';
import { CampaignForm } from '../../campaigns/form';
import type { CampaignInput } from '../../campaignDomain';

function Harness() {
  const [open, setOpen] = useState(false);
  const [submitted, setSubmitted] = useState<CampaignInput[]>([]);
  return (
    <main style={{ padding: 24, display: 'grid', gap: 12, alignContent: 'start' }}>
      <button type="button" onClick={() => setOpen(true)}>
        Open campaign form
      </button>
      <output data-testid="submitted">{JSON.stringify(submitted)}</output>
      <CampaignForm open={open} campaign={null} onClose={() => setOpen(false)} onSubmit={(input) => setSubmitted((list) => [...list, input])} />
    </main>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Harness />
  </StrictMode>,
);
