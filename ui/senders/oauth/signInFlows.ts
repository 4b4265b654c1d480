// The browser sign-ins that run now: at most one per provider. A second flow of a provider would
// fail on Zoho's fixed loopback port, and its end would clear the marks of the first one while that
// still runs; so a flow claims its provider for as long as it runs, and another one is refused.

import type { OAuthProviderId } from '../types';

const providerNames: Readonly<Record<OAuthProviderId, string>> = { gmail: 'Google', outlook: 'Microsoft', zoho: 'Zoho' };

const running = new Set<OAuthProviderId>();

export function signInAlreadyRunning(provider: OAuthProviderId): string {
  const name = providerNames[provider];
  return `A ${name} sign-in is already running. Finish it in the browser, or wait until it ends.`;
}

export function signInFlowRunning(provider: OAuthProviderId): boolean {
  return running.has(provider);
}

// Runs `flow` as the provider's one sign-in. The claim is taken before this returns its promise,
// so two calls in the same turn cannot both start; a refused call rejects with
// `signInAlreadyRunning` and leaves the running flow alone.
export function withSignInFlow<T>(provider: OAuthProviderId, flow: () => Promise<T>): Promise<T> {
  if (running.has(provider)) return Promise.reject(new Error(signInAlreadyRunning(provider)));
  running.add(provider);
  let started: Promise<T>;
  try {
    started = flow();
  } catch (error) {
    running.delete(provider);
    return Promise.reject(error);
  }
  return started.finally(() => running.delete(provider));
}
