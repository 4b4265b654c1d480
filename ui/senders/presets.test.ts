import { describe, expect, it } from 'vitest';
import { validateImapConfiguration, validateSmtpConfiguration } from './mailSettings';
import { imapProviderPresets, senderAccountColors, senderProviderOptions, smtpProviderPresets, smtpSecurityOptions } from './presets';
import type { ProviderId } from './types';

describe('provider presets', () => {
  it.each<[ProviderId, number, string, boolean, boolean]>([
    // provider, SMTP port, SMTP security, has an SMTP host, IMAP supported
    ['gmail', 465, 'implicitTls', true, true],
    ['yahoo', 465, 'implicitTls', true, true],
    ['icloud', 587, 'startTls', true, true],
    ['outlook', 587, 'startTls', true, true],
    ['zoho', 465, 'implicitTls', true, true],
    ['smtp', 587, 'startTls', false, false],
    ['amazon-ses', 587, 'startTls', true, false],
    ['sendgrid', 587, 'startTls', true, false],
    ['mailgun', 587, 'startTls', true, false],
    ['other', 587, 'startTls', false, false],
  ])('%s', (provider, port, security, hasHost, imapSupported) => {
    const smtp = smtpProviderPresets[provider];
    expect({ port: smtp.port, security: smtp.security, hasHost: smtp.host !== '' }).toEqual({ port, security, hasHost });

    const imapPreset = imapProviderPresets[provider];
    expect({ supported: imapPreset.supported, port: imapPreset.port, security: imapPreset.security }).toEqual({
      supported: imapSupported,
      port: 993,
      security: 'implicitTls',
    });
    expect(imapPreset.host !== '').toBe(imapSupported);

    // A filled-in preset passes the interface-side checks as soon as a login is added.
    if (hasHost) expect(() => validateSmtpConfiguration({ ...smtp, username: 'a@b.c', password: 'p' })).not.toThrow();
    if (imapSupported) expect(() => validateImapConfiguration({ ...imapPreset, username: 'a@b.c' })).not.toThrow();
  });

  it('the option lists keep their order and the default colour comes first', () => {
    expect(senderProviderOptions.map((option) => option.value)).toEqual([
      'gmail',
      'yahoo',
      'icloud',
      'outlook',
      'zoho',
      'smtp',
      'amazon-ses',
      'sendgrid',
      'mailgun',
      'other',
    ]);
    expect(senderProviderOptions.find((option) => option.value === 'icloud')?.label).toBe('iCloud Mail');
    expect(smtpSecurityOptions.map((option) => [option.value, option.label])).toEqual([
      ['implicitTls', 'SSL / TLS'],
      ['startTls', 'STARTTLS'],
      ['none', 'None'],
    ]);
    expect(senderAccountColors).toHaveLength(8);
    expect(senderAccountColors[0]).toBe('#6F1D1B');
  });
});
