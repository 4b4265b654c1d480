import { afterEach, describe, expect, it } from 'vitest';
import { GoogleOAuthService } from './googleOAuthService';
import { MicrosoftOAuthService } from './microsoftOAuthService';
import { ZohoOAuthService } from './zohoOAuthService';

interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

// Stands in for the core's command handler: records each call and answers through `answer`.
function installCore(answer: () => unknown): Call[] {
  const calls: Call[] = [];
  window.webkit = {
    messageHandlers: {
      velmora: {
        async postMessage(message: unknown) {
          calls.push(structuredClone(message) as Call);
          return answer();
        },
      },
    },
  };
  return calls;
}

afterEach(() => {
  delete window.webkit;
});

const input = { fromName: 'Sales', fromEmail: 'sales@example.com', toEmail: 'ann@example.com', subject: 'Hi', plainText: 'Hello' };
const answer = { success: true, message: 'ok' };

describe('OAuth command arguments', () => {
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ['Google configuration', () => GoogleOAuthService.getConfiguration(), 'get_google_oauth_configuration', {}],
    ['Google import keeps the text untrimmed', () => GoogleOAuthService.importConfiguration(' {"installed":{}}\n'), 'import_google_oauth_configuration', { jsonContents: ' {"installed":{}}\n' }],
    ['Google custom removal', () => GoogleOAuthService.removeCustomConfiguration(), 'delete_custom_google_oauth_configuration', {}],
    ['Google connect', () => GoogleOAuthService.connect('custom'), 'connect_google_oauth', { configurationSource: 'custom' }],
    ['Google reconnect', () => GoogleOAuthService.reconnect(' Sales@Example.com', 'velmora'), 'connect_google_oauth', { expectedAccountKey: 'sales@example.com', configurationSource: 'velmora' }],
    ['Google send', () => GoogleOAuthService.sendEmail('SALES@example.com', input), 'send_google_oauth_email', { accountKey: 'sales@example.com', input }],
    ['Google verify', () => GoogleOAuthService.verify('Sales@example.com'), 'verify_google_oauth_connection', { accountKey: 'sales@example.com' }],
    ['Google credential removal', () => GoogleOAuthService.remove('Sales@example.com'), 'delete_google_oauth_credential', { accountKey: 'sales@example.com' }],
    ['Microsoft configuration', () => MicrosoftOAuthService.getConfiguration(), 'get_microsoft_oauth_configuration', {}],
    [
      'Microsoft custom configuration',
      () => MicrosoftOAuthService.saveCustomConfiguration({ clientId: 'client-1', tenant: 'organizations' }),
      'save_custom_microsoft_oauth_configuration',
      { input: { clientId: 'client-1', tenant: 'organizations' } },
    ],
    ['Microsoft custom removal', () => MicrosoftOAuthService.removeCustomConfiguration(), 'delete_custom_microsoft_oauth_configuration', {}],
    ['Microsoft connect', () => MicrosoftOAuthService.connect('velmora'), 'connect_microsoft_oauth', { configurationSource: 'velmora' }],
    ['Microsoft reconnect', () => MicrosoftOAuthService.reconnect('A@B.C', 'custom'), 'connect_microsoft_oauth', { expectedAccountKey: 'a@b.c', configurationSource: 'custom' }],
    ['Microsoft verify', () => MicrosoftOAuthService.verify('A@B.C'), 'verify_microsoft_oauth_connection', { accountKey: 'a@b.c' }],
    ['Microsoft send', () => MicrosoftOAuthService.sendEmail('A@B.C', input), 'send_microsoft_graph_email', { accountKey: 'a@b.c', input }],
    ['Microsoft credential removal', () => MicrosoftOAuthService.deleteCredential('A@B.C'), 'delete_microsoft_oauth_credential', { accountKey: 'a@b.c' }],
    ['Zoho configuration', () => ZohoOAuthService.getConfiguration(), 'get_zoho_oauth_configuration', {}],
    [
      'Zoho custom configuration',
      () => ZohoOAuthService.saveCustomConfiguration({ clientId: 'client-2', region: 'eu' }),
      'save_custom_zoho_oauth_configuration',
      { input: { clientId: 'client-2', region: 'eu' } },
    ],
    ['Zoho custom removal', () => ZohoOAuthService.removeCustomConfiguration(), 'delete_custom_zoho_oauth_configuration', {}],
    ['Zoho connect', () => ZohoOAuthService.connect('custom'), 'connect_zoho_oauth', { configurationSource: 'custom' }],
    ['Zoho reconnect', () => ZohoOAuthService.reconnect('Z@B.C ', 'velmora'), 'connect_zoho_oauth', { expectedAccountKey: 'z@b.c', configurationSource: 'velmora' }],
    ['Zoho verify', () => ZohoOAuthService.verify('Z@B.C'), 'verify_zoho_oauth_connection', { accountKey: 'z@b.c' }],
    ['Zoho send', () => ZohoOAuthService.sendEmail('Z@B.C', input), 'send_zoho_mail_email', { accountKey: 'z@b.c', input }],
    ['Zoho credential removal', () => ZohoOAuthService.deleteCredential('Z@B.C'), 'delete_zoho_oauth_credential', { accountKey: 'z@b.c' }],
  ])('%s', async (_name, call, cmd, args) => {
    const calls = installCore(() => answer);
    await expect(call()).resolves.toEqual(answer);
    expect(calls).toEqual([{ cmd, args }]);
  });
});

describe('checks before any command', () => {
  it.each<[string, () => Promise<unknown>, string]>([
    ['Google reconnect with an address of blanks', () => GoogleOAuthService.reconnect('   ', 'velmora'), 'Google account email is required.'],
    ['Google import of blanks and line breaks', () => GoogleOAuthService.importConfiguration(' \n\t\n '), 'The selected JSON file is empty.'],
    ['Microsoft send without an address', () => MicrosoftOAuthService.sendEmail('', input), 'Microsoft account email is required.'],
    ['Zoho credential removal without an address', () => ZohoOAuthService.deleteCredential(' '), 'Zoho account email is required.'],
    ['Zoho reconnect without an address', () => ZohoOAuthService.reconnect('', 'custom'), 'Zoho account email is required.'],
  ])('%s', async (_name, call, text) => {
    const calls = installCore(() => answer);
    await expect(call()).rejects.toThrow(new Error(text));
    expect(calls).toEqual([]);
  });
});

describe('rejections', () => {
  it.each<[string, unknown, () => Promise<unknown>, string]>([
    ['an unregistered command', new Error('Command connect_zoho_oauth not found'), () => ZohoOAuthService.connect('velmora'), 'Command connect_zoho_oauth not found'],
    [
      'the core sentence reaches the caller unchanged',
      'Gmail API rejected the email (HTTP 429): Too many requests',
      () => GoogleOAuthService.sendEmail('a@b.c', input),
      'Gmail API rejected the email (HTTP 429): Too many requests',
    ],
    ['Google without text', '', () => GoogleOAuthService.verify('a@b.c'), 'An unknown Google OAuth error occurred.'],
    ['Microsoft without text', '', () => MicrosoftOAuthService.verify('a@b.c'), 'An unknown Microsoft OAuth error occurred.'],
    ['Zoho without text', '', () => ZohoOAuthService.verify('a@b.c'), 'An unknown Zoho OAuth error occurred.'],
  ])('%s', async (_name, reason, call, text) => {
    installCore(() => Promise.reject(reason));
    await expect(call()).rejects.toThrow(new Error(text));
  });

  it('an unsuccessful result is handed back', async () => {
    const refused = { success: false, email: '', name: '', providerAccountId: '', message: 'The Zoho account must be reconnected.' };
    installCore(() => refused);
    await expect(ZohoOAuthService.verify('a@b.c')).resolves.toEqual(refused);
  });
});
