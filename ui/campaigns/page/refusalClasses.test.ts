// Failures that are neither the sender's login nor its limits, run by the application's campaigns
// controller over the real stores, through the real sending service and its transports: the core's
// answers are the texts it gave against the loopback SMTP peer (tests/peers/smtpd.py) and the
// provider fake (tests/peers/provider_fake.py).

import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { freshStorage } from '../../testing/storage';
import { SendingService } from '../../senders';
import { installFakeCore, removeFakeCore, type RecordedCall } from '../../testing/fakeCore';
import { isRetryable, retryHoldOf } from '../../delivery/retryRules';
import { pageCampaign, pageHarness, pageSender, type PageHarness } from '../../testing/campaignsPageHarness';

const PREFIX = 'The SMTP server rejected or failed to send the email: ';
const AFTER_DATA = 'the server permanently refused the message after receiving it; the server replied: ';

// The core's failure text for each scripted recipient of the peer, by its local-part prefix.
const REFUSALS: Record<string, (address: string) => string> = {
  overquota: (address) =>
    `${PREFIX}the server temporarily refused RCPT TO; the server replied: 452 4.2.2 <${address}>: Mailbox is over quota, try again later`,
  fullbox: () => `${PREFIX}${AFTER_DATA}552 5.2.2 Mailbox full: the recipient is over quota`,
  content: () => `${PREFIX}${AFTER_DATA}552 5.7.0 This message was blocked because its content presents a potential security issue`,
  spam: () => `${PREFIX}${AFTER_DATA}550 5.7.1 Message rejected as spam by the content filter`,
};

// A token endpoint that answered 200 with a body that is not a token answer.
const BROKEN_TOKEN_ANSWERS: Record<string, string> = {
  send_microsoft_graph_email:
    "Microsoft returned an invalid token response: parse error at line 1, column 1: syntax error while parsing value - invalid literal; last read: '<'",
  send_zoho_mail_email:
    "Zoho returned an invalid token response: parse error at line 1, column 1: syntax error while parsing value - invalid literal; last read: '<'",
};

const SEND_COMMANDS = ['send_saved_smtp_test_email', ...Object.keys(BROKEN_TOKEN_ANSWERS)];

let calls: RecordedCall[] = [];
// The recipient whose send meets a broken token answer.
let brokenTokenFor = '';

function sends(): Array<{ sender: string; to: string }> {
  return calls
    .filter((call) => SEND_COMMANDS.includes(call.cmd))
    .map((call) => ({ sender: String(call.args.accountKey).split('@')[0], to: String((call.args.input as { toEmail: string }).toEmail) }));
}

beforeEach(() => {
  freshStorage();
  brokenTokenFor = '';
  calls = installFakeCore((cmd, args) => {
    if (!SEND_COMMANDS.includes(cmd)) return Promise.reject(new Error(`Command ${cmd} not found`));
    const to = (args.input as { toEmail: string }).toEmail;
    if (cmd !== 'send_saved_smtp_test_email') {
      if (to === brokenTokenFor) return Promise.reject(new Error(BROKEN_TOKEN_ANSWERS[cmd]));
      return { success: true, message: 'Email accepted by the provider API.', providerMessageId: null, serverResponse: 'HTTP 202 Accepted' };
    }
    const refusal = Object.entries(REFUSALS).find(([prefix]) => to.startsWith(prefix));
    if (refusal) return Promise.reject(new Error(refusal[1](to)));
    return { success: true, message: 'The email was accepted by the SMTP server.', serverResponse: '250 2.0.0 Ok: queued as VT00001' };
  });
});
afterEach(removeFakeCore);

// Sends go through the application's sending service, not the harness's script.
async function realSendingHarness(senders = [pageSender('a'), pageSender('b')]): Promise<PageHarness> {
  const h = await pageHarness({ senders });
  h.sending.send = (request) => SendingService.send(request);
  return h;
}

describe('a refusal of the recipient or of the message in a campaign run', () => {
  // How each may be sent again: a mailbox over quota for now may; a full one, or a refused
  // content, may not.
  it.each([
    ['a mailbox over quota (452 4.2.2)', 'overquota', null],
    ['a full mailbox (552 5.2.2)', 'fullbox', 'permanent-recipient'],
    ['a content block (552 5.7.0)', 'content', 'permanent-content'],
    ['a spam filter (550 5.7.1)', 'spam', 'permanent-content'],
  ])('%s fails its record once, rests no sender and never pauses the run', async (_name, prefix, hold) => {
    const h = await realSendingHarness();
    // "Stop on rate limit" and "stop on authentication error" are on.
    expect(h.runner.getState().settings).toMatchObject({ stopOnRateLimit: true, stopOnAuthenticationError: true });
    const refused = `${prefix}@example.com`;
    const audience = ['r1@example.com', refused, 'r2@example.com', 'r3@example.com', 'r4@example.com'];
    const id = h.controller.create(pageCampaign(audience, { sendingMode: 'pool', senderPoolAccountIds: ['b'] }));
    await h.controller.requestStart(id);

    // One send per recipient, the pool taking turns throughout: no sender was rested, and no other
    // sender was handed the refused message.
    expect(sends()).toEqual(audience.map((to, index) => ({ sender: index % 2 === 0 ? 'a' : 'b', to })));
    expect(h.campaign(id)?.status).toBe('completed');
    expect(h.runner.getState().jobs[id]).toMatchObject({ status: 'completed', pauseReason: null });
    expect(h.notice()).toBeNull();

    const record = h.report(id).records.find((each) => each.recipientEmail === refused);
    expect(record).toMatchObject({ status: 'failed', attempts: 1, lastError: { type: 'recipient' } });
    expect(retryHoldOf(record!)).toBe(hold);
    expect(isRetryable(record!)).toBe(hold === null);
    expect(h.report(id).summary).toMatchObject({ sent: 4, failed: 1, remaining: 0 });
  });
});

describe('a provider token answer that cannot be read', () => {
  it.each([
    ['Microsoft', 'outlook'],
    ['Zoho', 'zoho'],
  ] as const)('%s: fails that attempt as a network hiccup; the sender keeps sending and the record may be sent again', async (_name, provider) => {
    const oauthSender = pageSender('a', { provider, connectionMethod: 'oauth', oauthConnected: true, oauthProviderAccountId: 'account-id-1', smtpEnabled: false });
    const h = await realSendingHarness([oauthSender]);
    brokenTokenFor = 'r2@example.com';
    const audience = ['r1@example.com', 'r2@example.com', 'r3@example.com', 'r4@example.com'];
    const id = h.controller.create(pageCampaign(audience));
    await h.controller.requestStart(id);

    expect(sends()).toEqual(audience.map((to) => ({ sender: 'a', to })));
    expect(h.campaign(id)?.status).toBe('completed');
    expect(h.notice()).toBeNull();
    const record = h.report(id).records.find((each) => each.recipientEmail === 'r2@example.com');
    expect(record).toMatchObject({ status: 'failed', attempts: 1, lastError: { type: 'network' } });
    // Not held for "Reverify sender".
    expect(retryHoldOf(record!)).toBeNull();
    expect(isRetryable(record!)).toBe(true);
  });
});
