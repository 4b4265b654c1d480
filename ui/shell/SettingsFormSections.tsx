// The settings page's form sections: profile, sending, compliance, notifications, application.
import { useState, type ReactNode } from 'react';
import type { LucideIcon } from 'lucide-react';
import { Bell, Info, Send, ShieldCheck, SlidersHorizontal, UserRound } from 'lucide-react';
import type { AppSettings, NotificationSettings, ThemePreference } from '../settings/appSettings';
import { delaySecondsFromInput, maxAttemptsFromInput, numberFieldText } from './settingsPageModel';

export type DraftUpdate = (change: (draft: AppSettings) => AppSettings) => void;

export function SectionHeading({ icon: Icon, title, description }: { icon: LucideIcon; title: string; description?: string }) {
  return (
    <div className="settings-section-heading">
      <span className="settings-section-icon" aria-hidden="true">
        <Icon size={20} />
      </span>
      <div>
        <h3>{title}</h3>
        {description ? <p>{description}</p> : null}
      </div>
    </div>
  );
}

function Field({ label, wide = false, children }: { label: string; wide?: boolean; children: ReactNode }) {
  return (
    <label className={wide ? 'settings-field settings-field--wide' : 'settings-field'}>
      <span>{label}</span>
      {children}
    </label>
  );
}

export function ToggleRow({
  title,
  description,
  checked,
  onChange,
}: {
  title: string;
  description: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
}) {
  return (
    <label className="settings-toggle-row">
      <span className="settings-toggle-text">
        <strong>{title}</strong>
        <small>{description}</small>
      </span>
      <input type="checkbox" checked={checked} onChange={(event) => onChange(event.target.checked)} />
    </label>
  );
}

export function ProfileSection({ draft, update }: { draft: AppSettings; update: DraftUpdate }) {
  const set = (field: keyof AppSettings['profile'], value: string) =>
    update((current) => ({ ...current, profile: { ...current.profile, [field]: value } }));
  return (
    <>
      <SectionHeading icon={UserRound} title="Profile & workspace" description="Identity and regional defaults used across Velmora." />
      <div className="settings-form-grid">
        <Field label="Display name">
          <input type="text" value={draft.profile.displayName} onChange={(event) => set('displayName', event.target.value)} />
        </Field>
        <Field label="Company name">
          <input type="text" value={draft.profile.companyName} onChange={(event) => set('companyName', event.target.value)} />
        </Field>
        <Field label="Timezone">
          <input type="text" value={draft.profile.timezone} onChange={(event) => set('timezone', event.target.value)} />
        </Field>
        <Field label="Language">
          <select value={draft.profile.language} onChange={(event) => set('language', event.target.value)}>
            <option value="English">English</option>
            <option value="Hindi">Hindi</option>
          </select>
        </Field>
      </div>
    </>
  );
}

// A number field of the draft: the draft takes the value of each keystroke by the field's rule,
// while the field keeps the text as typed until it loses the focus.
function DraftNumberInput(props: { min: number; max: number; value: number; fromInput: (text: string) => number; onValue: (value: number) => void }) {
  const { min, max, value, fromInput, onValue } = props;
  const [typed, setTyped] = useState<string | null>(null);
  return (
    <input
      type="number"
      min={min}
      max={max}
      value={numberFieldText(typed, value, fromInput)}
      onChange={(event) => {
        setTyped(event.target.value);
        onValue(fromInput(event.target.value));
      }}
      onBlur={() => setTyped(null)}
    />
  );
}

export function SendingSection({ draft, update }: { draft: AppSettings; update: DraftUpdate }) {
  const set = <K extends keyof AppSettings['sending']>(field: K, value: AppSettings['sending'][K]) =>
    update((current) => ({ ...current, sending: { ...current.sending, [field]: value } }));
  return (
    <>
      <SectionHeading icon={Send} title="Sending defaults" description="Default pacing and safety behaviour for new campaigns." />
      <div className="settings-form-grid">
        <Field label="Delay between emails (seconds)">
          <DraftNumberInput
            min={0}
            max={60}
            value={draft.sending.defaultDelaySeconds}
            fromInput={delaySecondsFromInput}
            onValue={(value) => set('defaultDelaySeconds', value)}
          />
        </Field>
        <Field label="Maximum attempts">
          <DraftNumberInput
            min={1}
            max={10}
            value={draft.sending.maxAttempts}
            fromInput={maxAttemptsFromInput}
            onValue={(value) => set('maxAttempts', value)}
          />
        </Field>
        <Field label="Default reply-to address" wide>
          <input
            type="email"
            placeholder="replies@yourcompany.com"
            value={draft.sending.defaultReplyTo}
            onChange={(event) => set('defaultReplyTo', event.target.value)}
          />
        </Field>
      </div>
      <div className="settings-toggle-list">
        <ToggleRow
          title="Stop on authentication errors"
          description="Pause a campaign when a sender needs reauthentication."
          checked={draft.sending.stopOnAuthenticationError}
          onChange={(checked) => set('stopOnAuthenticationError', checked)}
        />
        <ToggleRow
          title="Stop on provider rate limits"
          description="Prevent repeated sends after a provider signals throttling."
          checked={draft.sending.stopOnRateLimit}
          onChange={(checked) => set('stopOnRateLimit', checked)}
        />
      </div>
    </>
  );
}

export function ComplianceSection({ draft, update }: { draft: AppSettings; update: DraftUpdate }) {
  const set = <K extends keyof AppSettings['compliance']>(field: K, value: AppSettings['compliance'][K]) =>
    update((current) => ({ ...current, compliance: { ...current.compliance, [field]: value } }));
  const switches: { field: 'requireUnsubscribeFooter' | 'suppressHardBounces' | 'suppressReplies' | 'requireImportConsent'; title: string; description: string }[] = [
    {
      field: 'requireUnsubscribeFooter',
      title: 'Require unsubscribe footer',
      description: 'Flag marketing templates that do not include an unsubscribe mechanism.',
    },
    { field: 'suppressHardBounces', title: 'Suppress hard bounces', description: 'Keep hard-bounced recipients out of future campaign snapshots.' },
    { field: 'suppressReplies', title: 'Suppress genuine replies', description: 'Avoid sending additional campaign emails after a genuine reply.' },
    {
      field: 'requireImportConsent',
      title: 'Require import confirmation',
      description: 'Ask users to confirm they are authorised to contact imported recipients.',
    },
  ];
  return (
    <>
      <SectionHeading icon={ShieldCheck} title="Compliance safeguards" description="Business identity, suppression and marketing-email defaults." />
      <div className="settings-form-grid">
        <Field label="Legal business name">
          <input type="text" value={draft.compliance.legalBusinessName} onChange={(event) => set('legalBusinessName', event.target.value)} />
        </Field>
        <Field label="Country">
          <input type="text" value={draft.compliance.country} onChange={(event) => set('country', event.target.value)} />
        </Field>
        <Field label="Physical postal address" wide>
          <textarea rows={3} value={draft.compliance.postalAddress} onChange={(event) => set('postalAddress', event.target.value)} />
        </Field>
      </div>
      <div className="settings-toggle-list">
        {switches.map(({ field, title, description }) => (
          <ToggleRow key={field} title={title} description={description} checked={draft.compliance[field]} onChange={(checked) => set(field, checked)} />
        ))}
      </div>
    </>
  );
}

const notificationSwitches: { field: keyof NotificationSettings; title: string; description: string }[] = [
  { field: 'campaignCompleted', title: 'Campaign completed', description: 'Show a notification when all recipients are processed.' },
  { field: 'campaignPaused', title: 'Campaign paused', description: 'Notify when sending pauses because of policy or provider state.' },
  { field: 'newReply', title: 'New reply detected', description: 'Surface mailbox replies matched to campaign recipients.' },
  { field: 'bounceDetected', title: 'Bounce detected', description: 'Notify when Velmora reconciles a bounce event.' },
  { field: 'senderHealthWarning', title: 'Sender health warning', description: 'Surface meaningful sender reliability changes.' },
];

export function NotificationsSection({ draft, update }: { draft: AppSettings; update: DraftUpdate }) {
  return (
    <>
      <SectionHeading icon={Bell} title="Notifications" description="Choose which important events should surface in Velmora." />
      <div className="settings-toggle-list">
        {notificationSwitches.map(({ field, title, description }) => (
          <ToggleRow
            key={field}
            title={title}
            description={description}
            checked={draft.notifications[field]}
            onChange={(checked) => update((current) => ({ ...current, notifications: { ...current.notifications, [field]: checked } }))}
          />
        ))}
      </div>
    </>
  );
}

export function ApplicationSection({ draft, update }: { draft: AppSettings; update: DraftUpdate }) {
  const set = <K extends keyof AppSettings['application']>(field: K, value: AppSettings['application'][K]) =>
    update((current) => ({ ...current, application: { ...current.application, [field]: value } }));
  return (
    <>
      <SectionHeading icon={SlidersHorizontal} title="Application" description="Desktop behaviour and confirmation preferences." />
      <div className="settings-form-grid">
        <Field label="Appearance">
          <select value={draft.application.theme} onChange={(event) => set('theme', event.target.value as ThemePreference)}>
            <option value="system">Use system setting</option>
            <option value="light">Light</option>
            <option value="dark">Dark</option>
          </select>
        </Field>
      </div>
      <div className="settings-note">
        <Info size={18} aria-hidden="true" />
        <div>
          <strong>Desktop integration status</strong>
          <p>
            Appearance and campaign confirmation are active. Launch at startup and minimise-to-tray preferences are stored locally for a later
            native desktop integration.
          </p>
        </div>
      </div>
      <div className="settings-toggle-list">
        <ToggleRow
          title="Launch at startup — stored preference"
          description="Saved on this device. Native operating-system startup registration is not enabled in this release."
          checked={draft.application.launchAtStartup}
          onChange={(checked) => set('launchAtStartup', checked)}
        />
        <ToggleRow
          title="Minimise to tray — stored preference"
          description="Saved on this device. Native system-tray behaviour is not enabled in this release."
          checked={draft.application.minimizeToTray}
          onChange={(checked) => set('minimizeToTray', checked)}
        />
        <ToggleRow
          title="Confirm before campaign start"
          description="Show a final confirmation before campaign execution begins."
          checked={draft.application.confirmBeforeCampaignStart}
          onChange={(checked) => set('confirmBeforeCampaignStart', checked)}
        />
      </div>
    </>
  );
}
