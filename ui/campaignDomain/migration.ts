// Reading stored campaign state: the migration from older versions and the shape check.

import { isPlainObject, UnusableStoredState, type Checked } from '../platform/storage';
import { normalizeSendingMode, systemTimeZone } from './normalize';
import type { Campaign } from './types';

export interface CampaignPersistedState {
  campaigns: Campaign[];
}

const CAMPAIGN_FIELDS: readonly (keyof Campaign)[] = [
  'id', 'name', 'templateId', 'templateName', 'subject', 'previewText', 'plainTextContent', 'htmlContent',
  'templateFormat', 'mergeTags', 'attachments', 'senderAccountId', 'senderName', 'senderEmail', 'sendingMode',
  'senderPoolAccountIds', 'senderRotationStrategy', 'senderFailoverEnabled', 'contactListId', 'contactList',
  'recipientCount', 'recipientSnapshot', 'audienceSnapshotCreatedAt', 'scheduledAt', 'scheduledTimezone',
  'status', 'createdAt', 'updatedAt',
];

// Fills what an older campaign lacks; every field it has stays, and the sending mode is
// always recomputed.
export function migrateCampaign(stored: Record<string, unknown>): Record<string, unknown> {
  const has = (field: string) => stored[field] !== undefined;
  const primary = typeof stored.senderAccountId === 'string' && stored.senderAccountId ? stored.senderAccountId : null;
  const fills: Partial<Record<keyof Campaign, () => unknown>> = {
    templateId: () => null,
    templateName: () => 'Legacy campaign content',
    previewText: () => '',
    plainTextContent: () => '',
    htmlContent: () => '',
    templateFormat: () => 'plain-text',
    mergeTags: () => [],
    senderAccountId: () => null,
    senderPoolAccountIds: () => (primary ? [primary] : []),
    senderRotationStrategy: () => 'round-robin',
    senderFailoverEnabled: () => true,
    contactListId: () => null,
    recipientSnapshot: () => [],
    audienceSnapshotCreatedAt: () => null,
    scheduledAt: () => null,
    scheduledTimezone: () => systemTimeZone(),
  };
  const result: Record<string, unknown> = {};
  for (const field of CAMPAIGN_FIELDS) {
    if (field === 'sendingMode') result.sendingMode = normalizeSendingMode(stored.sendingMode);
    else if (field === 'senderPoolAccountIds' && !Array.isArray(stored.senderPoolAccountIds)) result[field] = fills[field]!();
    else if (has(field)) result[field] = stored[field];
    else if (fills[field]) result[field] = fills[field]!();
  }
  for (const [field, value] of Object.entries(stored)) if (!(field in result)) result[field] = value;
  return result;
}

export function migrateCampaignState(state: Record<string, unknown>): Record<string, unknown> {
  if (!Array.isArray(state.campaigns)) return state;
  return { ...state, campaigns: state.campaigns.map((entry) => (isPlainObject(entry) ? migrateCampaign(entry) : entry)) };
}

type Check = (value: unknown) => boolean;
const isString: Check = (value) => typeof value === 'string';
const isStringOrNull: Check = (value) => value === null || typeof value === 'string';
const isBoolean: Check = (value) => typeof value === 'boolean';
const isCount: Check = (value) => typeof value === 'number' && Number.isInteger(value) && value >= 0;
const isStringList: Check = (value) => Array.isArray(value) && value.every(isString);
const oneOf = (...allowed: string[]): Check => (value) => typeof value === 'string' && allowed.includes(value);
const optional = (check: Check): Check => (value) => value === undefined || check(value);

function isRecord(shape: Record<string, Check>): Check {
  return (value) => isPlainObject(value) && Object.entries(shape).every(([field, check]) => check(value[field]));
}

const isAttachment = isRecord({ id: isString, name: isString, path: isString, size: optional((value) => typeof value === 'number'), contentType: optional(isString) });

const isRecipient = isRecord({
  email: isString,
  contactId: optional(isString),
  firstName: optional(isString),
  lastName: optional(isString),
  company: optional(isString),
  phone: optional(isString),
  jobTitle: optional(isString),
  country: optional(isString),
  city: optional(isString),
  tags: optional(isStringList),
});

const CAMPAIGN_SHAPE: Record<keyof Campaign, Check> = {
  id: (value) => typeof value === 'string' && value !== '',
  name: isString,
  templateId: isStringOrNull,
  templateName: isString,
  subject: isString,
  previewText: isString,
  plainTextContent: isString,
  htmlContent: isString,
  templateFormat: oneOf('plain-text', 'html'),
  mergeTags: isStringList,
  attachments: (value) => Array.isArray(value) && value.every(isAttachment),
  senderAccountId: isStringOrNull,
  senderName: isString,
  senderEmail: isString,
  sendingMode: oneOf('single', 'pool'),
  senderPoolAccountIds: isStringList,
  senderRotationStrategy: isString,
  senderFailoverEnabled: isBoolean,
  contactListId: isStringOrNull,
  contactList: isString,
  recipientCount: isCount,
  recipientSnapshot: (value) => Array.isArray(value) && value.every(isRecipient),
  audienceSnapshotCreatedAt: isStringOrNull,
  scheduledAt: isStringOrNull,
  scheduledTimezone: isString,
  status: oneOf('draft', 'scheduled', 'active', 'paused', 'completed'),
  createdAt: isString,
  updatedAt: isString,
};

export const isStoredCampaign = isRecord(CAMPAIGN_SHAPE) as (value: unknown) => value is Campaign;

// Keeps every campaign of the right shape (the same objects) and hands back the others.
export function checkCampaignState(state: Record<string, unknown>): Checked<CampaignPersistedState> {
  if (state.campaigns === undefined) return { state: {}, rejected: [] };
  if (!Array.isArray(state.campaigns)) throw new UnusableStoredState('The stored "campaigns" is not a list.');
  const campaigns: Campaign[] = [];
  const rejected: unknown[] = [];
  for (const entry of state.campaigns) {
    if (isStoredCampaign(entry)) campaigns.push(entry);
    else rejected.push(entry);
  }
  return { state: { campaigns }, rejected };
}
