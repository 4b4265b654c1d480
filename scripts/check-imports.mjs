#!/usr/bin/env node
// Keeps the interface layer's imports running one way: every file belongs to a room (the longest
// folder prefix in LAYERS that holds it), rooms sit on layers, and a room may import its own files,
// rooms of lower layers, and rooms of its own layer as long as the rooms' import graph has no
// circle; the pages stand apart, a page's product files import no other page. Prints every import
// against that rule and exits 1 when there is one.
//   node scripts/check-imports.mjs [UI_DIR]        (default: ui next to this script's folder)
//   node scripts/check-imports.mjs --graph [UI_DIR] (also prints the rooms and their imports)
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// Highest layer first. Test entry pages, browser tests and the testing room (test doubles,
// fixtures and helpers) sit outside the rooms: they may import anything. Nothing imports the entry
// pages or the browser tests; the testing room is imported by tests only (files named *.test.*).
const LAYERS = [
  ['shell'],
  ['campaigns', 'contacts/page', 'accounts', 'templates', 'studio', 'analytics', 'deliverability'],
  ['campaignDomain', 'templateDomain', 'delivery', 'senders', 'mailbox', 'settings', 'contacts'],
  ['platform'],
  ['kit'],
];
// The pages: what one page reads of a campaign, a template or a report it takes from the domain
// rooms below, never from another page. A test may still compare what two pages show.
const PAGES = new Set(LAYERS[1]);
const OUTSIDE = ['e2e', 'testpages', 'testing', 'node_modules', 'build', 'public'];
const TESTING = 'testing';
const isTestFile = (relative) => /\.test\.(ts|tsx|mts)$/.test(relative);

const args = process.argv.slice(2);
const showGraph = args.includes('--graph');
const here = path.dirname(fileURLToPath(import.meta.url));
const uiDir = path.resolve(args.find((a) => !a.startsWith('--')) ?? path.join(here, '..', 'ui'));

const layerOf = new Map();
LAYERS.forEach((rooms, index) => rooms.forEach((room) => layerOf.set(room, LAYERS.length - index)));

function roomOf(relative) {
  const parts = relative.split('/');
  for (let length = parts.length - 1; length > 0; length -= 1) {
    const prefix = parts.slice(0, length).join('/');
    if (layerOf.has(prefix)) return prefix;
  }
  return null;
}

function sourceFiles(dir, out = []) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    if (entry.isDirectory()) {
      if (dir === uiDir && OUTSIDE.includes(entry.name)) continue;
      sourceFiles(path.join(dir, entry.name), out);
    } else if (/\.(ts|tsx|mts)$/.test(entry.name) && !entry.name.endsWith('.d.ts')) {
      out.push(path.join(dir, entry.name));
    }
  }
  return out;
}

// import … from '…', export … from '…', import '…', import('…'), and vi.mock('…') all name a
// module; only relative names ('./x', '../x', '.', '..') lead to another file of the interface layer.
const SPECIFIER = /(?:\bfrom\s*|\bimport\s*\(\s*|\bimport\s+|\bvi\.(?:mock|importActual)\s*\(\s*)(['"])(\.{1,2}(?:\/[^'"]*)?)\1/g;

function importsOf(file) {
  const text = fs.readFileSync(file, 'utf8').replace(/\/\*[\s\S]*?\*\//g, '').replace(/^\s*\/\/.*$/gm, '');
  const found = [];
  for (const match of text.matchAll(SPECIFIER)) {
    const line = text.slice(0, match.index).split('\n').length;
    found.push({ target: path.resolve(path.dirname(file), match[2]), line });
  }
  return found;
}

// The file a relative name leads to, as the bundler finds it; null when there is none.
function fileOf(target) {
  for (const candidate of [target, `${target}.ts`, `${target}.tsx`, path.join(target, 'index.ts'), path.join(target, 'index.tsx')]) {
    if (fs.existsSync(candidate) && fs.statSync(candidate).isFile()) return candidate;
  }
  return null;
}

const problems = [];
const edges = new Map(); // room -> Map(room -> first "file:line" that imports it)
const fileEdges = new Map(); // file -> Map(file of the same room -> line of its first import there)
for (const file of sourceFiles(uiDir)) {
  const relative = path.relative(uiDir, file).split(path.sep).join('/');
  if (!relative.includes('/')) continue; // the build's and the page tests' configuration
  const from = roomOf(relative);
  if (!from) {
    problems.push(`${relative}: belongs to no room`);
    continue;
  }
  for (const { target, line } of importsOf(file)) {
    const targetRelative = path.relative(uiDir, target).split(path.sep).join('/');
    if (targetRelative.startsWith('..')) continue;
    const top = targetRelative.split('/')[0];
    const where = `${relative}:${line}`;
    if (OUTSIDE.includes(top)) {
      if (!(top === TESTING && isTestFile(relative))) problems.push(`${where}: imports ${targetRelative}, which is test-only`);
      continue;
    }
    const to = roomOf(targetRelative) ?? roomOf(`${targetRelative}/index.ts`);
    if (to === from) {
      const targetFile = fileOf(target);
      if (!targetFile) continue;
      const targetFileRelative = path.relative(uiDir, targetFile).split(path.sep).join('/');
      if (!fileEdges.has(relative)) fileEdges.set(relative, new Map());
      if (!fileEdges.get(relative).has(targetFileRelative)) fileEdges.get(relative).set(targetFileRelative, line);
      continue;
    }
    if (!to) continue;
    if (layerOf.get(to) > layerOf.get(from)) {
      problems.push(`${where}: ${from} imports ${targetRelative} from ${to}, a higher room`);
    } else if (PAGES.has(from) && PAGES.has(to) && !isTestFile(relative)) {
      problems.push(`${where}: ${from} imports ${targetRelative} from ${to}, another page`);
    }
    if (!edges.has(from)) edges.set(from, new Map());
    if (!edges.get(from).has(to)) edges.get(from).set(to, where);
  }
}

// Circles among rooms (of one layer: circles across layers are already reported above).
const state = new Map();
const stack = [];
function visit(room) {
  state.set(room, 'open');
  stack.push(room);
  for (const next of edges.get(room)?.keys() ?? []) {
    if (state.get(next) === 'open') {
      const circle = stack.slice(stack.indexOf(next)).concat(next);
      const steps = circle.slice(0, -1).map((r, i) => `${r} → ${circle[i + 1]} (${edges.get(r).get(circle[i + 1])})`);
      problems.push(`import circle: ${steps.join('; ')}`);
    } else if (!state.has(next)) {
      visit(next);
    }
  }
  stack.pop();
  state.set(room, 'done');
}
for (const room of [...edges.keys()].sort()) if (!state.has(room)) visit(room);

// Circles among the files of one room, type imports included (a room's own files import each other
// by their defining file, not through the room's index when the index exports them).
const fileState = new Map();
const fileStack = [];
function visitFile(file) {
  fileState.set(file, 'open');
  fileStack.push(file);
  for (const next of [...(fileEdges.get(file)?.keys() ?? [])].sort()) {
    if (fileState.get(next) === 'open') {
      const circle = fileStack.slice(fileStack.indexOf(next)).concat(next);
      const steps = circle.slice(0, -1).map((f, i) => `${f}:${fileEdges.get(f).get(circle[i + 1])} → ${circle[i + 1]}`);
      problems.push(`import circle inside ${roomOf(file)}: ${steps.join('; ')}`);
    } else if (!fileState.has(next)) {
      visitFile(next);
    }
  }
  fileStack.pop();
  fileState.set(file, 'done');
}
for (const file of [...fileEdges.keys()].sort()) if (!fileState.has(file)) visitFile(file);

if (showGraph) {
  for (const [room, targets] of [...edges].sort()) console.log(`${room} → ${[...targets.keys()].sort().join(', ')}`);
}
for (const problem of problems) console.error(problem);
if (problems.length > 0) {
  console.error(`${problems.length} import(s) against the rooms' rule (see README, Layout)`);
  process.exit(1);
}
console.log('imports: every room imports only its own layer or lower ones, no page another page, with no circle among rooms or inside one');
