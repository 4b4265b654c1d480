import { useEffect, useState, type FormEvent } from 'react';
import { X } from 'lucide-react';
import { AppButton, ModalBackdrop } from '../../kit';
import type { RunnerSettings } from '../../campaignDomain/runnerTypes';
import { batchEstimate } from './runnerFigures';

export interface RunnerSettingsDialogProps {
  open: boolean;
  settings: RunnerSettings;
  onClose: () => void;
  onSave: (settings: RunnerSettings) => void;
  onReset: () => void;
}

type NumberField = 'concurrentSends' | 'delaySeconds' | 'maxAttempts';
type FlagField = 'enableSenderPool' | 'stopOnAuthenticationError' | 'stopOnRateLimit';

const NUMBER_CARDS: { field: NumberField; label: string; help: string; unit: string; min: number; max: number }[] = [
  {
    field: 'concurrentSends',
    label: 'Concurrent sends',
    help: 'Send this many recipient messages together in each batch. Higher values are faster but can trigger provider throttling.',
    unit: 'at once',
    min: 1,
    max: 10,
  },
  {
    field: 'delaySeconds',
    label: 'Delay between batches',
    help: 'After one concurrent batch settles, the runner waits this long before starting the next batch. Set 0 for no intentional batch delay.',
    unit: 'seconds',
    min: 0,
    max: 60,
  },
  {
    field: 'maxAttempts',
    label: 'Maximum attempts',
    help: 'Controls how many total delivery attempts a failed recipient may receive through report retry actions.',
    unit: 'attempts',
    min: 1,
    max: 10,
  },
];

// A typed value as a number; an empty or unreadable field is 0.
export function typedNumber(text: string): number {
  const value = Number(text);
  return text.trim() === '' || !Number.isFinite(value) ? 0 : value;
}

function textsOf(settings: RunnerSettings): Record<NumberField, string> {
  return { concurrentSends: String(settings.concurrentSends), delaySeconds: String(settings.delaySeconds), maxAttempts: String(settings.maxAttempts) };
}

function SettingsForm({ settings, onClose, onSave, onReset }: Omit<RunnerSettingsDialogProps, 'open'>) {
  const [draft, setDraft] = useState<RunnerSettings>(() => ({ ...settings }));
  // What the number fields show: the typed text, so a field can be emptied while typing.
  const [texts, setTexts] = useState(() => textsOf(settings));
  // A fresh copy whenever the stored settings change while the dialog is open (a reset included).
  useEffect(() => {
    setDraft({ ...settings });
    setTexts(textsOf(settings));
  }, [settings]);

  const setNumber = (field: NumberField, text: string) => {
    setTexts((now) => ({ ...now, [field]: text }));
    setDraft((now) => ({ ...now, [field]: typedNumber(text) }));
  };
  const setFlag = (field: FlagField, value: boolean) => setDraft((now) => ({ ...now, [field]: value }));
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSave({ ...draft });
    onClose();
  };
  const flag = (field: FlagField, label: string) => (
    <label className="runner-settings-check">
      <input type="checkbox" checked={draft[field]} onChange={(event) => setFlag(field, event.target.checked)} />
      <span>{label}</span>
    </label>
  );

  return (
    <ModalBackdrop onClose={onClose}>
      <form className="campaign-runner-settings-modal" role="dialog" aria-modal="true" aria-labelledby="runner-settings-title" noValidate onSubmit={submit}>
        <header className="runner-dialog-header">
          <div>
            <span className="panel-kicker">Campaign runner</span>
            <h2 id="runner-settings-title">Sending controls</h2>
            <p>Configure the default pacing and retry policy used by campaigns on this desktop.</p>
          </div>
          <button type="button" className="modal-close-button" aria-label="Close runner settings" onClick={onClose}>
            <X size={18} aria-hidden="true" />
          </button>
        </header>
        <div className="runner-settings-cards">
          {NUMBER_CARDS.map((card) => (
            <label key={card.field} className="runner-settings-card">
              <strong>{card.label}</strong>
              <small>{card.help}</small>
              <span className="runner-settings-number">
                <input
                  type="number"
                  min={card.min}
                  max={card.max}
                  step={1}
                  value={texts[card.field]}
                  aria-label={card.label}
                  onChange={(event) => setNumber(card.field, event.target.value)}
                />
                <span>{card.unit}</span>
              </span>
            </label>
          ))}
          <div className="runner-settings-card">
            <strong>Automatic sender pool</strong>
            <small>Rotate recipients across connected and ready sender accounts while respecting each account's remaining daily capacity.</small>
            {flag('enableSenderPool', 'Enable quota-aware round-robin sender rotation')}
          </div>
          <div className="runner-settings-card">
            <strong>Safety policy</strong>
            <small>
              These policies are enforced during campaign execution and protect the sender from repeated authentication or provider-limit failures.
            </small>
            {flag('stopOnAuthenticationError', 'Stop the campaign after an authentication failure')}
            {flag('stopOnRateLimit', 'Pause the campaign when the provider reports a rate limit')}
          </div>
        </div>
        <p className="runner-settings-estimate">{batchEstimate(draft.concurrentSends, draft.delaySeconds)}</p>
        <footer className="runner-dialog-footer">
          <AppButton variant="ghost" onClick={onReset}>
            Reset defaults
          </AppButton>
          <AppButton variant="secondary" onClick={onClose}>
            Cancel
          </AppButton>
          <AppButton type="submit">Save controls</AppButton>
        </footer>
      </form>
    </ModalBackdrop>
  );
}

// Edits a copy of the runner settings; the page saves them through the runner store.
export function RunnerSettingsDialog({ open, ...rest }: RunnerSettingsDialogProps) {
  return open ? <SettingsForm {...rest} /> : null;
}
