import { describe, expect, it } from 'vitest';
import {
  normalizeImapConfiguration,
  normalizeSmtpConfiguration,
  validateImapConfiguration,
  validateSmtpConfiguration,
} from './mailSettings';
import type { ImapConfiguration, SmtpConfiguration } from './mailTypes';

const smtp = (overrides: Partial<SmtpConfiguration> = {}): SmtpConfiguration => ({
  host: 'smtp.example.com',
  port: 587,
  username: 'sales@example.com',
  password: 'secret',
  security: 'startTls',
  ...overrides,
});

const imap = (overrides: Partial<ImapConfiguration> = {}): ImapConfiguration => ({
  host: 'imap.example.com',
  port: 993,
  username: 'sales@example.com',
  security: 'implicitTls',
  ...overrides,
});

describe('validateSmtpConfiguration', () => {
  const portMessage = 'SMTP port must be between 1 and 65535.';
  const pairMessage = 'SMTP username and password must either both be provided or both be empty.';
  const localMessage = 'Unencrypted SMTP is allowed only for a local SMTP server.';

  it.each<[string, Partial<SmtpConfiguration>, string | null]>([
    ['complete settings', {}, null],
    ['a blank host', { host: '   ' }, 'SMTP host is required.'],
    ['port 587.5', { port: 587.5 }, portMessage],
    ['port 0', { port: 0 }, portMessage],
    ['port 70000', { port: 70000 }, portMessage],
    ['port NaN', { port: Number.NaN }, portMessage],
    ['port 1 and 65535 are the bounds', { port: 65535 }, null],
    ['a user name with an empty password', { password: '' }, pairMessage],
    ['a password with a user name of blanks', { username: '   ' }, pairMessage],
    ['both empty', { username: '', password: '' }, null],
    ['a password of blanks counts as given', { password: '   ' }, null],
    ['"none" to localhost in capitals with blanks', { security: 'none', host: '  LOCALHOST ' }, null],
    ['"none" to 127.0.0.1', { security: 'none', host: '127.0.0.1' }, null],
    ['"none" to ::1', { security: 'none', host: '::1' }, null],
    ['"none" to a remote host', { security: 'none', host: 'smtp.example.com' }, localMessage],
    ['"none" to a name that only starts like localhost', { security: 'none', host: 'localhost.example.com' }, localMessage],
    ['the host is checked before the port', { host: '', port: 0 }, 'SMTP host is required.'],
    ['the port is checked before the pair', { port: 0, password: '' }, portMessage],
  ])('%s', (_name, overrides, message) => {
    const check = () => validateSmtpConfiguration(smtp(overrides));
    if (message === null) expect(check).not.toThrow();
    else expect(check).toThrow(new Error(message));
  });
});

describe('normalizeSmtpConfiguration', () => {
  it.each<[string, number | undefined, number]>([
    ['200 is sent as 120', 200, 120],
    ['2 as 5', 2, 5],
    ['7.9 as 7', 7.9, 7],
    ['absent as 30', undefined, 30],
    ['a value that is not a number as 30', Number.NaN, 30],
  ])('timeoutSeconds %s', (_name, timeoutSeconds, expected) => {
    expect(normalizeSmtpConfiguration(smtp({ timeoutSeconds })).timeoutSeconds).toBe(expected);
  });

  it('trims host and user name, keeps the password as typed and clamps the port', () => {
    expect(normalizeSmtpConfiguration(smtp({ host: ' smtp.example.com ', username: ' a@b.c ', password: ' p ', port: 70000.7 }))).toEqual({
      host: 'smtp.example.com',
      port: 65535,
      username: 'a@b.c',
      password: ' p ',
      security: 'startTls',
      timeoutSeconds: 30,
    });
    expect(normalizeSmtpConfiguration(smtp({ port: 465.9 })).port).toBe(465);
  });
});

describe('validateImapConfiguration', () => {
  const portMessage = 'IMAP port must be between 1 and 65535.';
  it.each<[string, Partial<ImapConfiguration>, string | null]>([
    ['complete settings', {}, null],
    ['a blank host', { host: ' ' }, 'IMAP host is required.'],
    ['port 993.5', { port: 993.5 }, portMessage],
    ['port 0', { port: 0 }, portMessage],
    ['a blank user name', { username: '  ' }, 'IMAP username is required.'],
    ['STARTTLS', { security: 'startTls' as never }, 'This Velmora version supports secure IMAP over implicit TLS only.'],
    ['no security', { security: 'none' as never }, 'This Velmora version supports secure IMAP over implicit TLS only.'],
  ])('%s', (_name, overrides, message) => {
    const check = () => validateImapConfiguration(imap(overrides));
    if (message === null) expect(check).not.toThrow();
    else expect(check).toThrow(new Error(message));
  });
});

describe('normalizeImapConfiguration', () => {
  it('trims, clamps the port and the time-out', () => {
    expect(normalizeImapConfiguration(imap({ host: ' imap.example.com ', username: ' u ', port: 993.4, timeoutSeconds: 500 }))).toEqual({
      host: 'imap.example.com',
      port: 993,
      username: 'u',
      security: 'implicitTls',
      timeoutSeconds: 120,
    });
    expect(normalizeImapConfiguration(imap()).timeoutSeconds).toBe(30);
  });
});
