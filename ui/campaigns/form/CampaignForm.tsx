import { useEffect, useMemo, useState, type FormEvent } from 'react';
import { AlertCircle, Megaphone, Sparkles, X } from 'lucide-react';
import { refreshSmtpCredentials, useSenderAccountsStore, useSmtpCredentialStore } from '../../senders';
import { AppButton, ModalBackdrop, useDiscardGuard } from '../../kit';
import { useTemplateStore } from '../../templateDomain';
import { useContactStore } from '../../contacts';
import { usePersistLoadState } from '../../platform/storage';
import { CampaignOptimizationPanel, reviewCampaign, withSentMessage } from '../review';
import type { Campaign, CampaignInput } from '../../campaignDomain/types';
import { AudienceSection } from './AudienceSection';
import { audienceFigures } from './audienceSnapshot';
import {
  chooseList,
  chooseSender,
  chooseTemplate,
  draftFromCampaign,
  makePrimary,
  newCampaignDraft,
  refreshDraft,
  switchSendingMode,
  togglePoolAccount,
  type CampaignDraft,
  type FormRecords,
} from './campaignDraft';
import { SectionHeading } from './formParts';
import { submitLabel } from './formLabels';
import { chooseDeliveryOption, deliveryOptionOf, scheduleFromInput, type DeliveryOption } from './schedule';
import { SenderSection } from './SenderSection';
import { accountsOnSendDay, activePool, poolFigures, readinessById } from './senderPool';
import { campaignInputFrom, sendTimeOf, submitProblem } from './submitCampaign';
import { TemplateSection } from './TemplateSection';
import { TimingSection } from './TimingSection';
import './campaignForm.css';

export interface CampaignFormProps {
  open: boolean;
  // The campaign to edit, or none for a new one.
  campaign?: Campaign | null;
  onClose: () => void;
  onSubmit: (input: CampaignInput) => void;
}

export const CONTACTS_LOADING_MESSAGE = 'Saved contacts are still loading. Try again in a moment.';

// The dialog in which a campaign is created or changed. It reads the templates, senders and
// contacts from their stores and writes to none: the finished input goes to `onSubmit`.
export function CampaignForm({ open, campaign, onClose, onSubmit }: CampaignFormProps) {
  if (!open) return null;
  return <CampaignFormDialog key={campaign?.id ?? 'new'} campaign={campaign ?? null} onClose={onClose} onSubmit={onSubmit} />;
}

function CampaignFormDialog({ campaign, onClose, onSubmit }: { campaign: Campaign | null; onClose: () => void; onSubmit: (input: CampaignInput) => void }) {
  const templates = useTemplateStore((state) => state.templates);
  const accounts = useSenderAccountsStore((state) => state.accounts);
  const lists = useContactStore((state) => state.lists);
  const contacts = useContactStore((state) => state.contacts);
  // Whether each SMTP sender's password is stored, as the Sender Accounts page and Sender Health
  // read it: asked of the secure store as the form opens, and followed while it is open.
  const credentials = useSmtpCredentialStore((state) => state.stored);
  useEffect(() => void refreshSmtpCredentials(useSenderAccountsStore.getState().accounts), []);
  // The audience snapshot is taken from the stored contacts: not before they have loaded.
  const contactsLoaded = usePersistLoadState(useContactStore) === 'hydrated';
  const records: FormRecords = useMemo(() => ({ templates, accounts, lists, contacts, credentials }), [templates, accounts, lists, contacts, credentials]);

  // The draft is set once per opening: the dialog is mounted afresh each time it opens.
  const [draft, setDraft] = useState<CampaignDraft>(() => (campaign ? draftFromCampaign(campaign, records, new Date()) : newCampaignDraft()));
  const [delivery, setDelivery] = useState<DeliveryOption>(() => deliveryOptionOf(campaign ?? { scheduledAt: null }));
  const [error, setError] = useState<string | null>(null);
  const [submitting, setSubmitting] = useState(false);
  const editing = campaign !== null;

  // Whatever the stores change while the form is open (a template edited, a contact added to the
  // list) reaches the draft.
  useEffect(() => {
    setDraft((current) => refreshDraft(current, records, new Date()));
  }, [records]);

  // The senders as they stand on the day the campaign sends: one scheduled for a later day may use
  // a sender that has reached today's limit.
  const sendAt = sendTimeOf(draft, delivery);
  const sendDayAccounts = useMemo(() => accountsOnSendDay(accounts, sendAt, new Date()), [accounts, sendAt]);
  const readiness = useMemo(() => readinessById(sendDayAccounts, credentials), [sendDayAccounts, credentials]);
  const figures = useMemo(() => poolFigures(activePool(draft, accounts, readiness)), [draft, accounts, readiness]);
  const audience = useMemo(() => audienceFigures(contacts, draft.contactListId), [contacts, draft.contactListId]);
  // The review judges the message that will be sent: the template rendered for the first
  // recipient, with its footer and the sender's signature.
  const analysis = useMemo(() => {
    const template = templates.find((each) => each.id === draft.templateId);
    const sender = accounts.find((each) => each.id === draft.senderAccountId);
    return reviewCampaign(withSentMessage(draft, { template, sender, recipient: draft.recipientSnapshot[0] }), new Date());
  }, [draft, templates, accounts]);

  // Whether the user changed anything since the form opened (the stores' own updates aside).
  const [changed, setChanged] = useState(false);

  const edit = (change: (current: CampaignDraft) => CampaignDraft) => {
    setDraft(change);
    setChanged(true);
    setError(null);
  };

  const leave = () => {
    if (!submitting) onClose();
  };
  // Cancel, Escape, the backdrop and the close button ask first when the user changed something.
  const { requestClose, prompt: discardPrompt } = useDiscardGuard(changed, leave, editing ? 'this campaign' : 'this new campaign');

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (submitting) return;
    const now = new Date();
    const problem = contactsLoaded ? submitProblem(draft, records, now, delivery, readiness) : CONTACTS_LOADING_MESSAGE;
    if (problem) {
      setError(problem);
      return;
    }
    setSubmitting(true);
    try {
      onSubmit(campaignInputFrom(draft, records, now, delivery));
    } finally {
      setSubmitting(false);
    }
    onClose();
  };

  return (
    <>
      <ModalBackdrop onClose={requestClose} closeOnEscape={!submitting} closeOnBackdrop={!submitting}>
        <div className="campaign-modal ui-dialog" role="dialog" aria-modal="true" aria-labelledby="campaign-form-title">
          <header className="campaign-modal-header ui-dialog-header">
            <div>
              <span className="campaign-modal-kicker ui-dialog-kicker">{editing ? 'Edit campaign' : 'New campaign'}</span>
              <h2 id="campaign-form-title">{editing ? 'Update campaign details' : 'Create a campaign'}</h2>
            </div>
            <button type="button" className="modal-close-button" aria-label="Close campaign form" disabled={submitting} onClick={requestClose}>
              <X size={18} aria-hidden="true" />
            </button>
          </header>

          <form className="campaign-form" onSubmit={submit} noValidate>
            <section className="form-section">
              <SectionHeading icon={<Megaphone size={18} />} title="Campaign information" help="Set the internal campaign name." />
              <label className="form-field">
                <span>Campaign name</span>
                <input
                  autoFocus
                  data-autofocus
                  value={draft.name}
                  placeholder="US Tech Support Outreach"
                  onChange={(event) => {
                    const name = event.target.value;
                    edit((current) => ({ ...current, name }));
                  }}
                />
              </label>
            </section>

            <TemplateSection templates={templates} templateId={draft.templateId ?? ''} onChoose={(id) => edit((current) => chooseTemplate(current, templates, id))} />

            <SenderSection
              accounts={sendDayAccounts}
              readiness={readiness}
              draft={draft}
              figures={figures}
              onChoosePrimary={(id) => edit((current) => chooseSender(current, sendDayAccounts, id, credentials))}
              onModeChange={(mode) => edit((current) => switchSendingMode(current, mode))}
              onTogglePool={(account, checked) => edit((current) => togglePoolAccount(current, account, checked))}
              onMakePrimary={(account) => {
                const made = makePrimary(draft, account, credentials);
                if ('error' in made) setError(made.error);
                else edit(() => made.draft);
              }}
              onStrategyChange={(strategy) => edit((current) => ({ ...current, senderRotationStrategy: strategy }))}
              onFailoverChange={(enabled) => edit((current) => ({ ...current, senderFailoverEnabled: enabled }))}
            />

            <AudienceSection
              lists={lists}
              contacts={contacts}
              contactListId={draft.contactListId ?? ''}
              figures={audience}
              snapshotCount={draft.recipientCount}
              onChoose={(id) => edit((current) => chooseList(current, lists, contacts, id, new Date()))}
            />

            <TimingSection
              delivery={delivery}
              scheduledAt={draft.scheduledAt}
              scheduledTimezone={draft.scheduledTimezone}
              now={new Date()}
              onDeliveryChange={(option) => {
                setDelivery(option);
                edit((current) => chooseDeliveryOption(current, option, new Date()));
              }}
              onScheduleInput={(typed) => edit((current) => scheduleFromInput(current, typed))}
            />

            <section className="form-section">
              <SectionHeading
                icon={<Sparkles size={18} />}
                title="Campaign optimization"
                help="Review local content, sender, audience, timing and compliance signals before saving or scheduling."
              />
              <CampaignOptimizationPanel campaign={draft} analysis={analysis} />
            </section>

            {error ? (
              <div className="form-error" role="alert">
                <AlertCircle size={16} aria-hidden="true" />
                <span>{error}</span>
              </div>
            ) : null}

            <footer className="campaign-modal-footer">
              <AppButton variant="secondary" disabled={submitting} onClick={requestClose}>
                Cancel
              </AppButton>
              <AppButton type="submit" loading={submitting}>
                {submitLabel(editing, delivery === 'scheduled')}
              </AppButton>
            </footer>
          </form>
        </div>
      </ModalBackdrop>
      {discardPrompt}
    </>
  );
}
