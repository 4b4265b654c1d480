// Runs the import check on small interface trees written for each case and reads its verdict.
//   node --test scripts/check-imports.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const check = path.join(path.dirname(fileURLToPath(import.meta.url)), 'check-imports.mjs');

function runCheck(files) {
  const ui = fs.mkdtempSync(path.join(os.tmpdir(), 'check-imports-'));
  try {
    for (const [name, text] of Object.entries(files)) {
      fs.mkdirSync(path.dirname(path.join(ui, name)), { recursive: true });
      fs.writeFileSync(path.join(ui, name), text);
    }
    const run = spawnSync(process.execPath, [check, ui], { encoding: 'utf8' });
    return { status: run.status, errors: run.stderr };
  } finally {
    fs.rmSync(ui, { recursive: true, force: true });
  }
}

// Every case's tree also holds these: a delivery record type and a test fixture that builds one.
const base = {
  'delivery/record.ts': 'export interface DeliveryRecord { id: string }\n',
  'testing/deliveryFixtures.ts': "import type { DeliveryRecord } from '../delivery/record';\nexport const record = (): DeliveryRecord => ({ id: 'r' });\n",
};

const cases = [
  {
    name: 'a page importing a lower room',
    files: { 'campaigns/view.ts': "import type { DeliveryRecord } from '../delivery/record';\nexport type Row = DeliveryRecord;\n" },
    refused: null,
  },
  {
    name: 'a test file importing the testing room',
    files: { 'delivery/record.test.ts': "import { record } from '../testing/deliveryFixtures';\nrecord();\n" },
    refused: null,
  },
  {
    name: 'a test file of a page importing the testing room',
    files: { 'campaigns/page/view.test.tsx': "import { record } from '../../testing/deliveryFixtures';\nrecord();\n" },
    refused: null,
  },
  {
    name: 'a product file importing the testing room',
    files: { 'delivery/summary.ts': "import { record } from '../testing/deliveryFixtures';\nexport const first = record();\n" },
    refused: 'delivery/summary.ts:1: imports testing/deliveryFixtures, which is test-only',
  },
  {
    name: 'a product file loading the testing room on demand',
    files: { 'campaigns/page/view.ts': "export const load = () => import('../../testing/deliveryFixtures');\n" },
    refused: 'campaigns/page/view.ts:1: imports testing/deliveryFixtures, which is test-only',
  },
  {
    name: 'a product file importing a test entry page',
    files: { 'testpages/sending.ts': 'export const x = 1;\n', 'campaigns/view.ts': "export { x } from '../testpages/sending';\n" },
    refused: 'campaigns/view.ts:1: imports testpages/sending, which is test-only',
  },
  {
    name: 'a lower room importing a page',
    files: { 'campaigns/view.ts': 'export const y = 1;\n', 'delivery/summary.ts': "import { y } from '../campaigns/view';\nexport const z = y;\n" },
    refused: 'delivery/summary.ts:1: delivery imports campaigns/view from campaigns, a higher room',
  },
  {
    name: 'a page importing another page',
    files: { 'analytics/figures.ts': 'export const f = 1;\n', 'campaigns/cards/card.ts': "import { f } from '../../analytics/figures';\nexport const g = f;\n" },
    refused: 'campaigns/cards/card.ts:1: campaigns imports analytics/figures from analytics, another page',
  },
  {
    name: "a page's test comparing its figures with another page's",
    files: { 'campaigns/cards/card.ts': 'export const g = 1;\n', 'analytics/figures.test.ts': "import { g } from '../campaigns/cards/card';\ng;\n" },
    refused: null,
  },
  {
    name: 'a domain room importing another of its layer',
    files: { 'campaignDomain/store.ts': "import type { DeliveryRecord } from '../delivery/record';\nexport type Row = DeliveryRecord;\n" },
    refused: null,
  },
  {
    name: 'a domain room importing a page',
    files: { 'templates/page/list.ts': 'export const l = 1;\n', 'templateDomain/store.ts': "import { l } from '../templates/page/list';\nexport const m = l;\n" },
    refused: 'templateDomain/store.ts:1: templateDomain imports templates/page/list from templates, a higher room',
  },
  {
    name: 'two rooms of one layer importing each other',
    files: {
      'senders/a.ts': "import { b } from '../mailbox/b';\nexport const a = b;\n",
      'mailbox/b.ts': "export const b = 1;\nexport const c = () => import('../senders/a');\n",
    },
    refused: 'import circle: mailbox → senders',
  },
  {
    name: "a room's files importing its own index, which exports them",
    files: {
      'senders/index.ts': "export type { Account } from './types';\nexport { connect } from './oauth/connect';\n",
      'senders/types.ts': 'export interface Account { id: string }\n',
      'senders/oauth/connect.ts': "import type { Account } from '..';\nexport const connect = (account: Account) => account.id;\n",
    },
    refused: ['import circle inside senders:', 'senders/oauth/connect.ts:1 → senders/index.ts', 'senders/index.ts:2 → senders/oauth/connect.ts'],
  },
  {
    name: 'two files of a room importing each other through a type',
    files: {
      'shell/pages.tsx': "import { Home } from './Home';\nexport interface HomeProps { go: () => void }\nexport const pages = { Home };\n",
      'shell/Home.tsx': "import type { HomeProps } from './pages';\nexport const Home = (props: HomeProps) => props.go();\n",
    },
    refused: ['import circle inside shell:', 'shell/pages.tsx:1 → shell/Home.tsx', 'shell/Home.tsx:1 → shell/pages.tsx'],
  },
  {
    name: "a room's file importing its own index, which does not export it",
    files: {
      'senders/index.ts': "export type { Account } from './types';\n",
      'senders/types.ts': 'export interface Account { id: string }\n',
      'senders/oauth/connect.ts': "import type { Account } from '..';\nexport const connect = (account: Account) => account.id;\n",
    },
    refused: null,
  },
];

for (const { name, files, refused } of cases) {
  test(name, () => {
    const { status, errors } = runCheck({ ...base, ...files });
    if (refused === null) {
      assert.equal(errors, '');
      assert.equal(status, 0);
    } else {
      for (const part of [refused].flat()) assert.ok(errors.includes(part), `expected "${part}" in:\n${errors}`);
      assert.equal(status, 1);
    }
  });
}
