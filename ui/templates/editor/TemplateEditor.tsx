import { useCallback, useEffect, useMemo, useRef, useState, type FormEvent } from 'react';
import { Eye, EyeOff, Save, X } from 'lucide-react';
import { AppButton, ModalBackdrop, useDiscardGuard } from '../../kit';
import { useSettingsStore } from '../../settings';
import { pickEmailAttachments } from '../../templateDomain/attachmentPicker';
import type { CampaignTemplate, CampaignTemplateInput, TemplateActionResult } from '../../templateDomain/types';
import { AttachmentsSection } from './AttachmentsSection';
import { EDITOR_MESSAGES, checkTemplateDraft, prepareTemplateSubmission } from './draftChecks';
import { DynamicContentSection } from './DynamicContentSection';
import { detectedDraftTags, draftChanged, mergePickedAttachments, openingDraft, removeAttachmentPath, type InsertableField } from './editorDraft';
import type { DraftPatch, SectionProps } from './editorParts';
import { HtmlContentSection, HtmlDeliverySection } from './HtmlSections';
import { ComplianceSection, InboxSection, InformationSection, PlainTextSection, SenderIdentitySection } from './IdentitySections';
import { LivePreview } from './LivePreview';
import { buildVariantTag, countTouchingTags, insertToken, touchingTagsWarning } from './tagInsertion';
import './templateEditor.css';

export interface TemplateEditorProps {
  open: boolean;
  // The template being edited; none for a new one.
  template?: CampaignTemplate | null;
  onClose: () => void;
  onSubmit: (input: CampaignTemplateInput) => TemplateActionResult | Promise<TemplateActionResult>;
}

export const DEFAULT_VARIANT_LINES = 'Quick question\nOne quick idea\nWorth exploring';

// The dialog in which a template is created or edited. It exists while `open` is true.
export function TemplateEditor(props: TemplateEditorProps) {
  if (!props.open) return null;
  return <TemplateEditorDialog {...props} />;
}

type FieldElement = HTMLInputElement | HTMLTextAreaElement;

function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message.trim() : typeof error === 'string' ? error.trim() : '';
}

function TemplateEditorDialog({ template, onClose, onSubmit }: TemplateEditorProps) {
  const settings = useSettingsStore((state) => state.settings);
  const editing = Boolean(template);

  const [draft, setDraft] = useState<CampaignTemplateInput>(() => openingDraft(template, settings));
  const [error, setError] = useState('');
  const [submitting, setSubmitting] = useState(false);
  const [previewShown, setPreviewShown] = useState(true);
  const [variantLines, setVariantLines] = useState(DEFAULT_VARIANT_LINES);
  const [activeField, setActiveField] = useState<InsertableField>('plainTextContent');
  const [picking, setPicking] = useState(false);

  const submittingNow = useRef(false);
  const mounted = useRef(true);
  const fieldElements = useRef<Partial<Record<InsertableField, FieldElement | null>>>({});

  // The draft starts again from the template and the settings whenever either changes while open.
  const opened = useRef<{ template: typeof template; settings: typeof settings }>({ template, settings });
  useEffect(() => {
    if (opened.current.template === template && opened.current.settings === settings) return;
    opened.current = { template, settings };
    setDraft(openingDraft(template, settings));
    setError('');
    setSubmitting(false);
    submittingNow.current = false;
    setPreviewShown(true);
    setActiveField('plainTextContent');
  }, [template, settings]);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const update = useCallback((patch: DraftPatch) => {
    setDraft((current) => ({ ...current, ...patch }));
    setError('');
  }, []);

  // One stable ref and focus handler per field, so re-renders do not re-register the elements.
  const handlers = useRef(new Map<InsertableField, ReturnType<SectionProps['insertable']>>());
  const insertable = useCallback<SectionProps['insertable']>((field) => {
    let entry = handlers.current.get(field);
    if (!entry) {
      entry = {
        ref: (element) => {
          fieldElements.current[field] = element;
        },
        onFocus: () => setActiveField(field),
      };
      handlers.current.set(field, entry);
    }
    return entry;
  }, []);

  const chooseFormat = useCallback(
    (format: 'plain-text' | 'html') => {
      update({ format });
      setActiveField(format === 'html' ? 'htmlContent' : 'plainTextContent');
      setPreviewShown(format !== 'html');
    },
    [update],
  );

  // Inserts at the caret (over the selection) of the active field when it is on screen, and
  // appends otherwise; the HTML always takes the token at its end.
  const insert = useCallback(
    (token: string) => {
      const field = activeField;
      const element = field === 'htmlContent' ? null : (fieldElements.current[field] ?? null);
      const onScreen = element !== null && element.isConnected;
      const current = draft[field];
      const selection = onScreen ? { start: element.selectionStart ?? current.length, end: element.selectionEnd ?? current.length } : null;
      const result = insertToken(current, token, selection);
      update({ [field]: result.value });
      if (onScreen) {
        requestAnimationFrame(() => {
          if (!element.isConnected) return;
          element.focus();
          element.setSelectionRange(result.caret, result.caret);
        });
      }
    },
    [activeField, draft, update],
  );

  const insertVariant = useCallback(() => {
    const variant = buildVariantTag(variantLines);
    if (!variant.ok) {
      setError(EDITOR_MESSAGES.variantNeedsTwo);
      return;
    }
    insert(variant.tag);
  }, [insert, variantLines]);

  const addAttachments = useCallback(async () => {
    setPicking(true);
    try {
      const picked = await pickEmailAttachments();
      if (!mounted.current || picked.length === 0) return;
      setDraft((current) => ({ ...current, attachments: mergePickedAttachments(current.attachments, picked) }));
      setError('');
    } catch (pickError) {
      if (mounted.current) setError(errorMessage(pickError) || EDITOR_MESSAGES.attachmentFailed);
    } finally {
      if (mounted.current) setPicking(false);
    }
  }, []);

  const removeAttachment = useCallback(
    (path: string) => update({ attachments: removeAttachmentPath(draft.attachments, path) }),
    [draft.attachments, update],
  );

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (submittingNow.current) return;
    const problem = checkTemplateDraft(draft);
    if (problem) {
      setError(problem);
      return;
    }
    submittingNow.current = true;
    setSubmitting(true);
    setError('');
    let result: TemplateActionResult;
    try {
      result = await onSubmit(prepareTemplateSubmission(draft));
    } catch (submitError) {
      result = { success: false, message: errorMessage(submitError) };
    }
    if (!mounted.current) return;
    submittingNow.current = false;
    setSubmitting(false);
    if (result.success) {
      onClose();
      return;
    }
    setError(result.message || EDITOR_MESSAGES.saveFailed);
  };

  const leave = useCallback(() => {
    if (!submittingNow.current) onClose();
  }, [onClose]);
  // Cancel, Escape, the backdrop and the close button ask first when the draft was changed.
  const opening = useMemo(() => openingDraft(template, settings), [template, settings]);
  const { requestClose: close, prompt: discardPrompt } = useDiscardGuard(draftChanged(draft, opening), leave, editing ? 'this template' : 'this new template');

  const detectedTags = useMemo(() => detectedDraftTags(draft), [draft]);
  const touchingWarning = touchingTagsWarning(countTouchingTags(draft.subject, draft.previewText, draft.plainTextContent, draft.htmlContent));
  const sectionProps: SectionProps = { draft, update, insertable };

  return (
    <>
      <ModalBackdrop onClose={close} closeOnEscape={!submitting} closeOnBackdrop={!submitting}>
        <div className="template-form-modal ui-dialog" role="dialog" aria-modal="true" aria-labelledby="template-form-title">
          <header className="template-form-header ui-dialog-header ui-dialog-header-bar">
            <div>
              <span className="panel-kicker">{editing ? 'Update reusable content' : 'New reusable content'}</span>
              <h2 id="template-form-title">{editing ? 'Edit email template' : 'Create email template'}</h2>
            </div>
            <div className="template-form-header-actions">
              <AppButton
                variant="ghost"
                size="small"
                leftIcon={previewShown ? <EyeOff size={15} aria-hidden="true" /> : <Eye size={15} aria-hidden="true" />}
                onClick={() => setPreviewShown((shownNow) => !shownNow)}
              >
                {previewShown ? 'Hide preview' : 'Show preview'}
              </AppButton>
              <button type="button" className="modal-close-button" aria-label="Close template form" disabled={submitting} onClick={close}>
                <X size={18} aria-hidden="true" />
              </button>
            </div>
          </header>
          <form className="template-form" noValidate onSubmit={(event) => void submit(event)}>
            <div className={previewShown ? 'template-form-layout' : 'template-form-layout template-form-preview-hidden'}>
              <div className="template-form-editor">
                <InformationSection {...sectionProps} onChooseFormat={chooseFormat} />
                <ComplianceSection {...sectionProps} />
                <SenderIdentitySection {...sectionProps} />
                <InboxSection {...sectionProps} />
                <PlainTextSection {...sectionProps} />
                {draft.format === 'html' ? (
                  <>
                    <HtmlContentSection {...sectionProps} />
                    <HtmlDeliverySection {...sectionProps} />
                  </>
                ) : null}
                <AttachmentsSection attachments={draft.attachments} picking={picking} onAdd={() => void addAttachments()} onRemove={removeAttachment} />
                <DynamicContentSection
                  variantLines={variantLines}
                  onVariantLinesChange={setVariantLines}
                  onInsert={insert}
                  onInsertVariant={insertVariant}
                  touchingWarning={touchingWarning}
                  detectedTags={detectedTags}
                />
              </div>
              {previewShown ? <LivePreview draft={draft} /> : null}
            </div>
            <div className="template-form-footer">
              {error ? (
                <p className="form-error" role="alert">
                  {error}
                </p>
              ) : null}
              <div className="template-form-actions">
                <AppButton variant="secondary" disabled={submitting} onClick={close}>
                  Cancel
                </AppButton>
                <AppButton type="submit" loading={submitting} leftIcon={<Save size={16} aria-hidden="true" />}>
                  {editing ? 'Save changes' : 'Create template'}
                </AppButton>
              </div>
            </div>
          </form>
        </div>
      </ModalBackdrop>
      {discardPrompt}
    </>
  );
}
