// Interface-side checks of SMTP and IMAP settings, with the same rules and words as the core's,
// and the normal form in which the settings go to the core.

import type { ImapConfiguration, SmtpConfiguration } from './mailTypes';
import { isBlank } from '../kit';

const loopbackHosts = new Set(['localhost', '127.0.0.1', '::1']);
const defaultTimeoutSeconds = 30;

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function isPort(value: unknown): boolean {
  return typeof value === 'number' && Number.isInteger(value) && value >= 1 && value <= 65535;
}

function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}

function wholePort(value: number): number {
  return clamp(Math.trunc(value), 1, 65535);
}

// The whole part of the given time-out clamped to 5..120; absent (or not a number) means 30.
function wholeTimeout(value: number | undefined): number {
  const given = typeof value === 'number' && Number.isFinite(value) ? Math.trunc(value) : defaultTimeoutSeconds;
  return clamp(given, 5, 120);
}

export function isLoopbackHost(host: string): boolean {
  return loopbackHosts.has(text(host).trim().toLowerCase());
}

// Throws the first rule the settings break.
export function validateSmtpConfiguration(configuration: SmtpConfiguration): void {
  if (isBlank(configuration.host)) throw new Error('SMTP host is required.');
  if (!isPort(configuration.port)) throw new Error('SMTP port must be between 1 and 65535.');
  const hasUsername = !isBlank(configuration.username);
  const hasPassword = text(configuration.password) !== '';
  if (hasUsername !== hasPassword) throw new Error('SMTP username and password must either both be provided or both be empty.');
  if (configuration.security === 'none' && !isLoopbackHost(configuration.host)) {
    throw new Error('Unencrypted SMTP is allowed only for a local SMTP server.');
  }
}

export function normalizeSmtpConfiguration(configuration: SmtpConfiguration): SmtpConfiguration {
  return {
    host: text(configuration.host).trim(),
    port: wholePort(configuration.port),
    username: text(configuration.username).trim(),
    password: configuration.password,
    security: configuration.security,
    timeoutSeconds: wholeTimeout(configuration.timeoutSeconds),
  };
}

export function validateImapConfiguration(configuration: ImapConfiguration): void {
  if (isBlank(configuration.host)) throw new Error('IMAP host is required.');
  if (!isPort(configuration.port)) throw new Error('IMAP port must be between 1 and 65535.');
  if (isBlank(configuration.username)) throw new Error('IMAP username is required.');
  if (configuration.security !== 'implicitTls') throw new Error('This Velmora version supports secure IMAP over implicit TLS only.');
}

export function normalizeImapConfiguration(configuration: ImapConfiguration): ImapConfiguration {
  return {
    host: text(configuration.host).trim(),
    port: wholePort(configuration.port),
    username: text(configuration.username).trim(),
    security: configuration.security,
    timeoutSeconds: wholeTimeout(configuration.timeoutSeconds),
  };
}
