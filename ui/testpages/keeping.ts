// Test page: the application's own stores on their real keys in the real web view, for tests that
// damage what is stored (with the application closed), or save and quit at once, and look at
// what the next start makes of it.
//   seed(contacts): imports that many contacts, adds two campaigns, a template whose HTML holds a
//     2 MB image and that image in the builder's library; waits until all is stored;
//   editStudioAndQuit(name): renders the studio page, renames its document and quits at once;
//   damageKeyValue(key): writes text that is not JSON under a localStorage key;
//   read(): once the stores have loaded: what they hold, their load states, the notices, the
//     kept-aside keys of localStorage and the database, the studio's stored document name;
//   renderStudioPdf(background), renderCampaignPdf(html): the two PDF renderers on a design or
//     HTML; the page count or the error, and how long it took.

import { createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { useSenderAccountsStore } from '../senders';
import { useCampaignStore } from '../campaignDomain';
import { readContactCsv } from '../contacts/import';
import { useContactStore } from '../contacts';
import { PdfAttachmentRenderer } from '../campaignDomain/pdf/pdfAttachmentRenderer';
import { exitApplication } from '../platform/shell';
import { useStorageNoticeStore } from '../platform/storage';
import { databaseEntries } from '../testing/storage';
import { createDefaultStudioDocument } from '../studio/model/blocks';
import { StandaloneStudioPage } from '../studio/page/StandaloneStudioPage';
import { exportStudioPdf } from '../studio/render/pdf';
import { useStudioEditorStore } from '../studio/store/studioEditorStore';
import { saveTemplateChange, useTemplateStore } from '../templateDomain/templateStore';
import { useBuilderAssetStore } from '../templates/builder/builderAssetStore';
import { templateInput } from '../testing/templateFixtures';
import { knownCampaigns } from './persistence';

const image = `data:image/png;base64,${'A'.repeat(2_700_000)}`;

function csv(count: number): string {
  const lines = ['Email,First Name,Last Name'];
  for (let index = 0; index < count; index += 1) lines.push(`keep${index}@example.com,Name${index},Family`);
  return lines.join('\n');
}

const stores = { contacts: useContactStore, campaigns: useCampaignStore, templates: useTemplateStore, assets: useBuilderAssetStore, senders: useSenderAccountsStore };

async function loaded(): Promise<void> {
  await Promise.all(Object.values(stores).map((store) => (store.persist.loadState() === 'failed' ? undefined : store.persist.whenHydrated())));
}

const api = {
  async seed(count: number) {
    await loaded();
    const outcome = await readContactCsv(csv(count));
    if (!outcome.ok) throw new Error(outcome.error);
    useContactStore.getState().importContacts(outcome.rows, null, 'csv');
    for (const input of knownCampaigns) useCampaignStore.getState().addCampaign(input);
    const html = `<p>Large picture</p><img alt="large" src="${image}">`;
    const saved = await saveTemplateChange(useTemplateStore, (state) =>
      state.addTemplate(templateInput({ name: 'Large picture', htmlContent: html, format: 'html', status: 'draft' })),
    );
    if (!saved.success) throw new Error(saved.message);
    useBuilderAssetStore.getState().addAsset('large.png', image);
    await Promise.all(Object.values(stores).map((store) => store.persist.flush()));
    return { contacts: useContactStore.getState().contacts.length };
  },

  async editStudioAndQuit(name: string) {
    const root = createRoot(document.getElementById('studio')!);
    root.render(createElement(StandaloneStudioPage));
    // The editor is up (its canvas drawn and its effects run, which reset the store) before the edit.
    const deadline = Date.now() + 20_000;
    while (!document.querySelector('.studio-canvas') && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 50));
    await new Promise((resolve) => setTimeout(resolve, 200));
    useStudioEditorStore.getState().updateDocument((copy) => void (copy.name = name));
    // Not awaited: the application is gone before an answer could come back.
    void exitApplication(0).catch(() => undefined);
    return true;
  },

  async damageKeyValue(key: string) {
    window.localStorage.setItem(key, '{"state": {"broken": ');
    return true;
  },

  async read() {
    await loaded();
    const entries = await databaseEntries();
    const contacts = useContactStore.getState().contacts;
    const studioText = window.localStorage.getItem('velmora.studio.standalone.document.v1');
    return {
      loadStates: Object.fromEntries(Object.entries(stores).map(([name, store]) => [name, store.persist.loadState()])),
      contacts: contacts.length,
      distinctContacts: new Set(contacts.map((contact) => contact.email)).size,
      campaigns: useCampaignStore.getState().campaigns.map((campaign) => campaign.name),
      templates: useTemplateStore.getState().templates.map((template) => ({ name: template.name, htmlLength: template.htmlContent.length })),
      assets: useBuilderAssetStore.getState().assets.map((asset) => ({ name: asset.name, length: asset.dataUrl.length })),
      notices: useStorageNoticeStore.getState().notices.map((notice) => ({ storeKey: notice.storeKey, kind: notice.kind, message: notice.message, detail: notice.detail })),
      keptAsideLocal: Object.keys(window.localStorage).filter((key) => key.includes(':kept-aside:')).sort(),
      localKeys: Object.keys(window.localStorage).sort(),
      keptAsideDatabase: [...entries.keys()].filter((key) => key.includes(':kept-aside:')).sort(),
      databaseKeys: [...entries.keys()].filter((key) => !key.includes(':kept-aside:')).sort(),
      unreadableDatabaseKeys: [...entries].filter(([, value]) => typeof value !== 'string').map(([key]) => key).sort(),
      manifests: Object.fromEntries(
        [...entries]
          .filter(([key]) => Object.values(stores).some((store) => store.persist.name === key))
          .map(([key, value]) => [key, typeof value === 'string' ? JSON.parse(value) : null]),
      ),
      studioDocumentName: studioText ? (JSON.parse(studioText) as { name: string }).name : null,
    };
  },

  async renderStudioPdf(background: string) {
    const design = createDefaultStudioDocument();
    design.settings.backgroundColor = background;
    design.settings.contentBackgroundColor = background;
    const started = performance.now();
    try {
      const result = await exportStudioPdf(design, { download: (bytes) => ({ fileName: 'proof.pdf', size: bytes.byteLength }) });
      return { pages: result.pages, size: result.size, error: null, ms: performance.now() - started };
    } catch (error) {
      return { pages: 0, size: 0, error: error instanceof Error ? error.message : String(error), ms: performance.now() - started };
    }
  },

  async renderCampaignPdf(html: string) {
    let bytes = 0;
    const renderer = new PdfAttachmentRenderer({
      invoke: async <T,>(_command: string, args?: Record<string, unknown>) => {
        bytes = ((args?.input as { bytes: number[] }).bytes ?? []).length;
        return { id: 'x', name: 'x.pdf', path: '/nowhere', size: bytes, contentType: 'application/pdf' } as T;
      },
    });
    const started = performance.now();
    try {
      await renderer.createPdfAttachment(html, 'proof.pdf');
      return { size: bytes, error: null, ms: performance.now() - started };
    } catch (error) {
      return { size: 0, error: error instanceof Error ? error.message : String(error), ms: performance.now() - started };
    }
  },
};

(window as unknown as { velmoraTest: typeof api }).velmoraTest = api;
document.body.dataset.ready = 'true';
