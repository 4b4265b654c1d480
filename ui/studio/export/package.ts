// The export package: production HTML with embedded images moved into assets/, the text
// version, the editable document, a manifest, the pre-send findings and a README, in one ZIP.

import { lintStudioDocument, studioLintCounts, studioLintScore } from '../checks/lint';
import type { StudioDocument } from '../model/types';
import { downloadStudioFile, studioFileSlug, type StudioExportResult } from '../render/files';
import { renderStudioHtml } from '../render/html';
import { renderStudioText } from '../render/text';
import { decodeStudioDataUrl } from './dataUrl';
import { writeStoredZip, ZIP_MEDIA_TYPE, type ZipEntry } from '../../platform/zip';

export interface StudioPackageManifest {
  format: 'Velmora Studio Package';
  version: 1;
  exportedAt: string;
  documentId: string;
  documentName: string;
  subject: string;
  preheader: string;
  validationScore: number;
  issueCounts: { errors: number; warnings: number; info: number };
  embeddedAssets: string[];
  externalAssets: string[];
}

export interface StudioPackageContents {
  entries: ZipEntry[];
  manifest: StudioPackageManifest;
}

function readme(hasExternal: boolean): string {
  return [
    'Velmora Studio export package',
    '',
    'Files:',
    '- email.html: production email HTML',
    '- email.txt: plain-text fallback',
    '- template.velmora.json: editable Velmora Studio document',
    '- manifest.json: export metadata and asset report',
    '- validation.json: pre-send validation findings',
    '- assets/: embedded data-URL images extracted from the design',
    '',
    hasExternal ? 'External images remain linked to their original web URLs.' : 'No externally hosted images were detected.',
  ].join('\n');
}

export function studioPackageContents(document: StudioDocument, exportedAt = new Date().toISOString()): StudioPackageContents {
  const parsed = new DOMParser().parseFromString(renderStudioHtml(document), 'text/html');
  const assets: ZipEntry[] = [];
  const pathBySource = new Map<string, string>();
  for (const image of parsed.querySelectorAll('img')) {
    const src = image.getAttribute('src') ?? '';
    if (!src.startsWith('data:')) continue;
    let path = pathBySource.get(src);
    if (path === undefined) {
      const decoded = decodeStudioDataUrl(src);
      if (!decoded) continue;
      path = `assets/image-${String(assets.length + 1).padStart(2, '0')}.${decoded.extension}`;
      pathBySource.set(src, path);
      assets.push({ name: path, data: decoded.bytes });
    }
    image.setAttribute('src', path);
  }
  const html = `<!doctype html>\n${parsed.documentElement.outerHTML}`;
  const externalAssets = [...parsed.querySelectorAll('img')]
    .map((image) => (image.getAttribute('src') ?? '').trim())
    .filter((src) => /^https?:\/\//i.test(src));
  const issues = lintStudioDocument(document);
  const manifest: StudioPackageManifest = {
    format: 'Velmora Studio Package',
    version: 1,
    exportedAt,
    documentId: document.id,
    documentName: document.name,
    subject: document.settings.subject,
    preheader: document.settings.preheader,
    validationScore: studioLintScore(issues),
    issueCounts: studioLintCounts(issues),
    embeddedAssets: assets.map((asset) => asset.name),
    externalAssets,
  };
  return {
    manifest,
    entries: [
      { name: 'email.html', data: html },
      { name: 'email.txt', data: renderStudioText(document) },
      { name: 'template.velmora.json', data: JSON.stringify(document, null, 2) },
      { name: 'manifest.json', data: JSON.stringify(manifest, null, 2) },
      { name: 'validation.json', data: JSON.stringify(issues, null, 2) },
      { name: 'README.txt', data: readme(externalAssets.length > 0) },
      ...assets,
    ],
  };
}

export function studioPackageFileName(document: StudioDocument): string {
  return `${studioFileSlug(document.name, 'email-template')}-package.zip`;
}

export function buildStudioExportPackage(document: StudioDocument): StudioExportResult {
  const archive = writeStoredZip(studioPackageContents(document).entries);
  return downloadStudioFile(archive, ZIP_MEDIA_TYPE, studioPackageFileName(document));
}
