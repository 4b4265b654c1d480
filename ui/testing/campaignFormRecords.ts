// Small records for the campaign form's tests.

import type { SenderAccount } from '../senders';
import type { CampaignTemplate } from '../templateDomain';
import type { Contact, ContactList } from '../contacts';
import type { FormRecords } from '../campaigns/form/campaignDraft';

const AT = '2025-01-01T00:00:00.000Z';

export function template(fields: Partial<CampaignTemplate> = {}): CampaignTemplate {
  return {
    id: 'template-ready',
    name: 'Welcome',
    subject: 'Welcome to the spring programme',
    plainTextContent: 'Hi {{firstName}}, welcome aboard.',
    htmlContent: '',
    format: 'plain-text',
    status: 'ready',
    attachments: [],
    mergeTags: ['firstName'],
    previewText: 'A short hello',
    senderDisplayNames: [],
    appendSenderSignature: false,
    deliveryMode: 'email',
    pdfEmailMessage: '',
    pdfFileName: '',
    category: 'Sales',
    purpose: 'marketing',
    includeComplianceFooter: false,
    businessName: '',
    postalAddress: '',
    unsubscribeText: 'Unsubscribe',
    createdAt: AT,
    updatedAt: AT,
    ...fields,
  };
}

export function account(fields: Partial<SenderAccount> = {}): SenderAccount {
  return {
    id: 'account-a',
    name: 'Ann Sales',
    email: 'ann@acme.test',
    provider: 'smtp',
    status: 'connected',
    connectionMethod: 'smtp',
    dailyLimit: 100,
    sentToday: 0,
    smtpEnabled: true,
    imapEnabled: false,
    warmupEnabled: false,
    smtpHost: 'smtp.acme.test',
    smtpPort: 587,
    smtpUsername: 'ann@acme.test',
    smtpSecurity: 'startTls',
    smtpVerified: true,
    imapVerified: false,
    oauthConnected: false,
    oauthScopes: [],
    signature: '',
    color: '#6F1D1B',
    createdAt: AT,
    updatedAt: AT,
    ...fields,
  };
}

export function list(fields: Partial<ContactList> = {}): ContactList {
  return { id: 'list-1', name: 'Leads', description: '', color: '#3F6486', createdAt: AT, updatedAt: AT, ...fields };
}

export function contact(email: string, fields: Partial<Contact> = {}): Contact {
  return {
    id: `contact-${email}`,
    email,
    firstName: 'Ann',
    lastName: 'Lee',
    company: 'Acme',
    phone: '',
    jobTitle: '',
    country: '',
    city: '',
    tags: [],
    listIds: ['list-1'],
    status: 'active',
    source: 'manual',
    hasReplied: false,
    createdAt: AT,
    updatedAt: AT,
    ...fields,
  };
}

// Three ready senders (A with 5 sends left, B and D with plenty) and one at its daily limit (C);
// one ready template, one draft, one HTML template without HTML; a list of 6 contacts of which 2
// are eligible (one bounced, one unsubscribed, a repeated and an invalid address), and an empty list.
export function formRecords(fields: Partial<FormRecords> = {}): FormRecords {
  return {
    templates: [
      template(),
      template({ id: 'template-draft', name: 'Draft one', status: 'draft' }),
      template({ id: 'template-html', name: 'Html one', format: 'html', htmlContent: '  ' }),
    ],
    accounts: [
      account({ dailyLimit: 10, sentToday: 5 }),
      account({ id: 'account-b', name: 'Bob Sales', email: 'bob@acme.test' }),
      account({ id: 'account-c', name: 'Cy Sales', email: 'cy@acme.test', dailyLimit: 20, sentToday: 20 }),
      account({ id: 'account-d', name: 'Dee Sales', email: 'dee@acme.test', dailyLimit: 3 }),
    ],
    lists: [list(), list({ id: 'list-empty', name: 'Nobody' })],
    contacts: [
      contact(' Ann@Example.com ', { tags: ['vip', 'vip', 'warm'], city: ' Pune ' }),
      contact('bounced@example.com', { status: 'bounced' }),
      contact('unsubscribed@example.com', { status: 'unsubscribed' }),
      contact('ann@example.com', { id: 'contact-repeat' }),
      contact('not-an-address'),
      contact('bob@example.com'),
      contact('other@example.com', { listIds: ['list-other'] }),
    ],
    ...fields,
  };
}
