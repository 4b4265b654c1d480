// The state every connect dialog shares: the configuration report, the running connection, the
// busy flag of a stored-client change, and the success and error lines.

import { useCallback, useEffect, useRef, useState } from 'react';
import type { OAuthConfigurationSource, OAuthProviderId } from '../../senders';
import { withSignInFlow } from '../../senders/oauth/signInFlows';
import type { GoogleOAuthConfiguration } from '../../senders/oauth/types';

function errorText(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message !== '') return error.message;
  if (typeof error === 'string' && error !== '') return error;
  return fallback;
}

export interface ConnectDialogTexts {
  // "Google", "Microsoft" or "Zoho".
  providerName: string;
  inspectFailure: string;
  authorizationFailure: string;
}

export interface ConnectDialogOptions<Report extends GoogleOAuthConfiguration, Result> {
  open: boolean;
  provider: OAuthProviderId;
  texts: ConnectDialogTexts;
  load: () => Promise<Report>;
  connect: (source: OAuthConfigurationSource) => Promise<Result>;
  onConnected: (result: Result) => void;
  onClose: () => void;
  // Runs on every opening, before the report is asked for.
  onOpen?: () => void;
  // Runs with every report that arrives.
  onReport?: (report: Report) => void;
}

export function useOAuthConnectDialog<Report extends GoogleOAuthConfiguration, Result>(options: ConnectDialogOptions<Report, Result>) {
  const [report, setReport] = useState<Report | null>(null);
  const [loading, setLoading] = useState(false);
  const [connecting, setConnecting] = useState<OAuthConfigurationSource | null>(null);
  const [busy, setBusy] = useState(false);
  const [success, setSuccess] = useState('');
  const [error, setError] = useState('');
  const latest = useRef(options);
  latest.current = options;
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const reload = useCallback(async () => {
    const { load, onReport, texts } = latest.current;
    setLoading(true);
    try {
      const next = await load();
      setReport(next);
      onReport?.(next);
    } catch (failure) {
      setError(errorText(failure, texts.inspectFailure));
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    if (!options.open) return;
    setSuccess('');
    setError('');
    latest.current.onOpen?.();
    void reload();
  }, [options.open, reload]);

  const connectWith = async (source: OAuthConfigurationSource) => {
    if (connecting) return;
    const { connect, texts } = latest.current;
    setConnecting(source);
    setError('');
    setSuccess(`Opening your default browser. Complete ${texts.providerName} authorization and return to Velmora.`);
    try {
      // One sign-in per provider: a reconnection of the same provider may already run.
      const result = await withSignInFlow(latest.current.provider, () => connect(source));
      latest.current.onConnected(result);
      latest.current.onClose();
    } catch (failure) {
      const message = errorText(failure, texts.authorizationFailure);
      setError(message);
      // The dialog may have been closed (or the page left) while the browser sign-in ran: the
      // failure is still shown.
      if (!latest.current.open || !mounted.current) window.setTimeout(() => window.alert(message), 0);
    } finally {
      setConnecting(null);
    }
  };

  // A change of the stored client: busy while it runs, its message in the success line, then the
  // report again.
  const changeStoredClient = async (change: () => Promise<{ message: string }>, fallback: string, clearSuccess = true) => {
    setBusy(true);
    setError('');
    if (clearSuccess) setSuccess('');
    try {
      const result = await change();
      setSuccess(result.message);
      await reload();
    } catch (failure) {
      setError(errorText(failure, fallback));
    } finally {
      setBusy(false);
    }
  };

  return { report, loading, connecting, busy, success, error, setError, setSuccess, reload, connectWith, changeStoredClient };
}
