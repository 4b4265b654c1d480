// The layout every connect dialog shares: header, intro, two method cards side by side, the
// success and error lines and the security note.

import type { ReactNode } from 'react';
import { CircleAlert, CircleCheck, LoaderCircle, ShieldCheck, X } from 'lucide-react';
import { ModalBackdrop } from '../../kit';
import './oauthDialogs.css';

export interface OAuthConnectFrameProps {
  titleId: string;
  kicker: string;
  title: string;
  intro: ReactNode;
  closeLabel: string;
  closeDisabled?: boolean;
  // Whether a press on the backdrop (and Escape) closes the dialog.
  closeOnBackdrop: boolean;
  loadingText: string;
  loading: boolean;
  success: string;
  error: string;
  securityNote: ReactNode;
  onClose: () => void;
  children: ReactNode;
}

export function OAuthConnectFrame(props: OAuthConnectFrameProps) {
  const { titleId, kicker, title, intro, closeLabel, closeDisabled = false, closeOnBackdrop, loadingText, loading, success, error } = props;
  const requestClose = () => {
    if (!closeDisabled) props.onClose();
  };
  return (
    <ModalBackdrop onClose={requestClose} closeOnBackdrop={closeOnBackdrop} closeOnEscape={!closeDisabled}>
      <div className="google-oauth-modal ui-dialog" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <header className="google-oauth-header ui-dialog-header ui-dialog-header-bar">
          <div>
            <span className="google-oauth-kicker ui-dialog-kicker">{kicker}</span>
            <h2 id={titleId}>{title}</h2>
            <p className="google-oauth-intro">{intro}</p>
          </div>
          <button type="button" className="modal-close-button" aria-label={closeLabel} disabled={closeDisabled} onClick={requestClose}>
            <X size={18} aria-hidden="true" />
          </button>
        </header>
        <div className="google-oauth-body">
          {loading ? (
            <p className="google-oauth-loading" role="status">
              <LoaderCircle size={16} className="spin" aria-hidden="true" />
              <span>{loadingText}</span>
            </p>
          ) : null}
          <div className="google-oauth-methods">{props.children}</div>
          {success ? (
            <p className="google-oauth-message google-oauth-message-success" role="status">
              <CircleCheck size={16} aria-hidden="true" />
              <span>{success}</span>
            </p>
          ) : null}
          {error ? (
            <p className="google-oauth-message google-oauth-message-error" role="alert">
              <CircleAlert size={16} aria-hidden="true" />
              <span>{error}</span>
            </p>
          ) : null}
          <div className="google-oauth-security-note">
            <ShieldCheck size={16} aria-hidden="true" />
            <p>{props.securityNote}</p>
          </div>
        </div>
      </div>
    </ModalBackdrop>
  );
}

export interface OAuthMethodCardProps {
  badge: string;
  title: string;
  text: string;
  recommended?: boolean;
  children: ReactNode;
}

export function OAuthMethodCard({ badge, title, text, recommended = false, children }: OAuthMethodCardProps) {
  return (
    <section className={`google-oauth-card${recommended ? ' google-oauth-card-recommended' : ''}`} aria-label={title}>
      <span className="google-oauth-badge">{badge}</span>
      <h3>{title}</h3>
      <p>{text}</p>
      {children}
    </section>
  );
}

export function OAuthPoints({ points }: { points: readonly string[] }) {
  return (
    <ul className="google-oauth-points">
      {points.map((point) => (
        <li key={point}>
          <CircleCheck size={14} aria-hidden="true" />
          <span>{point}</span>
        </li>
      ))}
    </ul>
  );
}

// Whether a custom client is stored, with its client id hint.
export function CustomClientStatus({ stored, readyText, hint, noneText }: { stored: boolean; readyText: string; hint: string | null; noneText: string }) {
  return stored ? (
    <p className="google-oauth-custom-status google-oauth-custom-ready">
      <CircleCheck size={14} aria-hidden="true" />
      <span>
        {readyText}
        {hint ? <code>{hint}</code> : null}
      </span>
    </p>
  ) : (
    <p className="google-oauth-custom-status">{noneText}</p>
  );
}
