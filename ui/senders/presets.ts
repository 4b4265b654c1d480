// The provider choices, server presets, security modes and marker colours of the account form.

import type { ImapSecurity, ProviderId, SmtpSecurity } from './types';

export interface SenderProviderOption {
  value: ProviderId;
  label: string;
  description: string;
}

export const senderProviderOptions: readonly SenderProviderOption[] = [
  { value: 'gmail', label: 'Gmail', description: 'Google Workspace or Gmail sender' },
  { value: 'yahoo', label: 'Yahoo Mail', description: 'Yahoo Mail sender' },
  { value: 'icloud', label: 'iCloud Mail', description: 'Apple iCloud Mail using an app-specific password' },
  { value: 'outlook', label: 'Outlook', description: 'Microsoft 365 or Outlook sender' },
  { value: 'zoho', label: 'Zoho Mail', description: 'Zoho-hosted business email' },
  { value: 'smtp', label: 'Custom SMTP', description: 'Connect a custom mail server' },
  { value: 'amazon-ses', label: 'Amazon SES', description: 'AWS Simple Email Service' },
  { value: 'sendgrid', label: 'SendGrid', description: 'Twilio SendGrid delivery' },
  { value: 'mailgun', label: 'Mailgun', description: 'Mailgun email infrastructure' },
  { value: 'other', label: 'Other', description: 'Another email provider' },
];

export interface SmtpProviderPreset {
  host: string;
  port: number;
  security: SmtpSecurity;
}

export interface ImapProviderPreset {
  supported: boolean;
  host: string;
  port: number;
  security: ImapSecurity;
}

export const smtpProviderPresets: Readonly<Record<ProviderId, SmtpProviderPreset>> = {
  gmail: { host: 'smtp.gmail.com', port: 465, security: 'implicitTls' },
  yahoo: { host: 'smtp.mail.yahoo.com', port: 465, security: 'implicitTls' },
  icloud: { host: 'smtp.mail.me.com', port: 587, security: 'startTls' },
  outlook: { host: 'smtp.office365.com', port: 587, security: 'startTls' },
  zoho: { host: 'smtp.zoho.com', port: 465, security: 'implicitTls' },
  smtp: { host: '', port: 587, security: 'startTls' },
  'amazon-ses': { host: 'email-smtp.us-east-1.amazonaws.com', port: 587, security: 'startTls' },
  sendgrid: { host: 'smtp.sendgrid.net', port: 587, security: 'startTls' },
  mailgun: { host: 'smtp.mailgun.org', port: 587, security: 'startTls' },
  other: { host: '', port: 587, security: 'startTls' },
};

function noImap(): ImapProviderPreset {
  return { supported: false, host: '', port: 993, security: 'implicitTls' };
}

export const imapProviderPresets: Readonly<Record<ProviderId, ImapProviderPreset>> = {
  gmail: { supported: true, host: 'imap.gmail.com', port: 993, security: 'implicitTls' },
  yahoo: { supported: true, host: 'imap.mail.yahoo.com', port: 993, security: 'implicitTls' },
  icloud: { supported: true, host: 'imap.mail.me.com', port: 993, security: 'implicitTls' },
  outlook: { supported: true, host: 'outlook.office365.com', port: 993, security: 'implicitTls' },
  zoho: { supported: true, host: 'imap.zoho.com', port: 993, security: 'implicitTls' },
  smtp: noImap(),
  'amazon-ses': noImap(),
  sendgrid: noImap(),
  mailgun: noImap(),
  other: noImap(),
};

export interface SmtpSecurityOption {
  value: SmtpSecurity;
  label: string;
  description: string;
}

export const smtpSecurityOptions: readonly SmtpSecurityOption[] = [
  { value: 'implicitTls', label: 'SSL / TLS', description: 'Encrypted immediately when the connection opens.' },
  { value: 'startTls', label: 'STARTTLS', description: 'Connect first, then upgrade to an encrypted connection.' },
  { value: 'none', label: 'None', description: 'Allowed only for a local development SMTP server.' },
];

// The first colour is the default of a new sender.
export const senderAccountColors: readonly string[] = ['#6F1D1B', '#B98512', '#31765C', '#3F6486', '#7A4E9B', '#B24C63', '#396B78', '#8A5C2C'];
