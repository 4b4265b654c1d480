// A Zustand store persisted as {"state": ..., "version": n} under one key, in the key-value
// storage (whole state, written synchronously after every change) or in the database (as a
// manifest and parts, of which a save writes only what changed).
//
// Loading: nothing stored keeps the defaults; the same version is checked and merged over the
// defaults (each stored top-level field replaces the default one); an older version goes through
// the store's migration and is written back at once. What cannot be read is never overwritten:
//  - a value that is not JSON, of an unknown version (not a whole number, newer than the store's,
//    or any other version when the store has no migration) or of the wrong shape is set aside
//    under a derived key (keptAside.ts) before anything is written, and the user is told;
//    records of the wrong shape are set aside and the valid ones load;
//  - when the storage itself cannot be read, or setting aside fails, the store holds back every
//    write (changes stay in memory) until a later `persist.rehydrate()` succeeds.
// Changes made while loading are kept and replayed over the loaded state, so they are neither
// dropped nor written over what is stored; nothing is written before the load is done.
// A failed write is logged, reported to the user and tried again: with the next change, on a timer
// that waits longer after each refusal (RETRY_FIRST_MS, doubling up to RETRY_LONGEST_MS) and at
// `persist.flush()`. What is still not saved when the application quits is named to the user
// (`flushForQuit`), who may then stay.
// A change set with `{ deferWrite: true }` (frequent counters) reaches the key-value storage with
// the next write, at the latest DEFERRED_WRITE_MS later, at `persist.flush()` (which the quit
// calls) or when the page is hidden or left; any other change writes it at once along with itself.

import { createStore, useStore, type StoreApi, type UseBoundStore } from 'zustand';
import { useSyncExternalStore } from 'react';
import { envelopeFromValue, isPlainObject, readEnvelope, serializeEnvelope, type PersistedEnvelope } from './envelope';
import type { AsideEntry, IndexedDbStateStorage, PartitionedRead, PartsBatch } from './indexedDbStorage';
import { keptAsideMessage } from './keptAside';
import type { SyncTextStorage } from './localStorageStorage';
import { logicalPartName, partKey, readManifest, serializeManifest } from './manifest';
import { samePart, type PartEntry, type PartitionLayout } from './layout';
import { storageNoticeId, useStorageNoticeStore } from './noticeStore';
import { dataFolderSpace, storageFailureInWords, unsavedChangesMessage, type UnsavedStore } from './unsavedChanges';
import { nextTask } from './nextTask';

// Stores built on this module pace their own long work the same way.
export { nextTask };

export type LoadState = 'loading' | 'hydrated' | 'failed';

type Update<S> = Partial<S> | ((state: S) => Partial<S>);
export interface SetOptions {
  // Key-value stores: write this change a little later, with whatever changes come meanwhile.
  deferWrite?: boolean;
}
export type PersistedSet<S> = (update: Update<S>, options?: SetOptions) => void;

// The longest a deferred change waits for its write.
export const DEFERRED_WRITE_MS = 500;

// A refused write (a full disk, a quota) is tried again this long after the refusal, then twice as
// long after each further refusal, up to the longest wait.
export const RETRY_FIRST_MS = 2000;
export const RETRY_LONGEST_MS = 15000;

// The checked stored state: what loads, and the records that were of the wrong shape.
export interface Checked<P> {
  state: Partial<P>;
  rejected: unknown[];
}

// Thrown by a store's `check` or `migrate` when the stored state cannot be used as a whole.
export class UnusableStoredState extends Error {}

export type PersistBackend<P> =
  | { kind: 'key-value'; storage: SyncTextStorage }
  | { kind: 'partitioned'; storage: IndexedDbStateStorage; layout: PartitionLayout<P> };

export interface PersistedStoreOptions<S, P> {
  name: string;
  version: number;
  // What the user is told about, in plural: "campaigns", "sender accounts".
  label: string;
  backend: PersistBackend<P>;
  partialize: (state: S) => P;
  // Turns a stored state of an older version into the current shape; absent: other versions are
  // set aside and the store starts from its defaults.
  migrate?: (state: Record<string, unknown>, version: number) => Record<string, unknown>;
  check: (state: Record<string, unknown>) => Checked<P>;
  merge?: (stored: Partial<P>, current: S) => S;
  // Runs once the stored state is in place (and writable).
  onHydrated?: (getState: () => S) => void;
  // An extra console line when the stored state could not be read or parsed.
  onLoadProblem?: (error: unknown) => void;
  // Partitioned stores: while nobody waits for the state to be stored (`flush`, `whenStored`), a
  // write starts at least this many milliseconds after the one before, and the changes made
  // meanwhile go in it together.
  writeSpacingMs?: number;
}

export interface PersistApi {
  readonly name: string;
  readonly version: number;
  // What the store holds, in plural, as the user is told about it.
  readonly label: string;
  loadState(): LoadState;
  hasHydrated(): boolean;
  // Resolves once the stored state is loaded (never while the storage cannot be read).
  whenHydrated(): Promise<void>;
  onLoadStateChange(listener: (state: LoadState) => void): () => void;
  // Reads deferred parts (their stored keys, `PartEntry.stored`) in slices that leave the page
  // responsive, and fills each part's array in place with its records. Resolves per key with
  // null, or the reason the part could not be read (its array then stays empty).
  readDeferred(storedKeys: readonly string[]): Promise<Map<string, string | null>>;
  // Retries a load that failed; resolves at once when the store is not in the failed state.
  rehydrate(): Promise<void>;
  // Resolves once every change so far is stored; rejects with the error of a failed write or load.
  flush(): Promise<void>;
  // The number of changes made so far: `whenStored` of it settles once the state as it is now
  // is stored (or failed to be), without waiting for changes made afterwards.
  changeCount(): number;
  // Resolves once the state as of change `change` (or a later one) is stored; rejects with the
  // error of a failed write of it, or as `flush` does. Key-value stores: as `flush`. The write
  // starts at once, unless `hasten` is false: then it comes when it would have anyway.
  whenStored(change: number, options?: { hasten?: boolean }): Promise<void>;
  // Whether the state as of change `change` is stored (partitioned stores; key-value stores:
  // whether every change is). Never starts a write.
  isStored(change: number): boolean;
  // Calls `listener` after every save that went through; returns its removal.
  onStored(listener: () => void): () => void;
  lastError(): string | null;
  // Whether changes exist that are not stored: a write was refused and has not gone through since,
  // a write is still to come, or changes are held back because the stored value could not be read.
  hasUnsavedChanges(): boolean;
}

export type PersistedStore<S> = UseBoundStore<StoreApi<S>> & { persist: PersistApi };

function errorText(error: unknown): string {
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return String(error);
}

function apply<S>(state: S, update: Update<S>): S {
  const next = typeof update === 'function' ? update(state) : update;
  return next === state ? state : { ...state, ...next };
}

// One save of a partitioned store: the batch to commit, and what the store holds once it went through.
interface Save {
  batch: PartsBatch;
  done(): void;
}

interface DecodedLoad<P> {
  envelope: PersistedEnvelope | null;
  unusable: string | null;
  problems: string[];
  // Set aside along with the write-back (partitioned) or before it (key-value).
  aside: AsideEntry[];
  // Parts whose bytes cannot be read: left under their keys, which saves never touch.
  keptInPlace: string[];
  checked?: Checked<P>;
  writeBack: boolean;
}

function textOf<P>(layout: PartitionLayout<P>, value: unknown): string {
  return layout.partText ? layout.partText(value) : JSON.stringify(value);
}

export function createPersistedStore<S extends object, P extends object>(
  initializer: (set: PersistedSet<S>, get: () => S) => S,
  options: PersistedStoreOptions<S, P>,
): PersistedStore<S> {
  const { name, version, label, backend } = options;
  const merge = options.merge ?? ((stored: Partial<P>, current: S) => ({ ...current, ...stored }) as S);
  const notices = () => useStorageNoticeStore.getState();

  let loadState: LoadState = 'loading';
  let pending: Update<S>[] = [];
  let lastError: string | null = null;
  // The timer of the next try of a refused write, and how long the one after it waits.
  let retryTimer: ReturnType<typeof setTimeout> | null = null;
  let retryWait = RETRY_FIRST_MS;
  // The write in progress was started by that timer, not by a change.
  let retrying = false;
  let loadError: Error | null = null;
  const loadListeners = new Set<(state: LoadState) => void>();

  // What the database holds for a partitioned store, as last read or written.
  let storedParts = new Map<string, unknown>();
  let storedNames: string[] = [];
  let storedFields: string | null = null;
  let storedVersion: number | null = null;
  // Keys under the store's prefix that hold values nobody can read (see manifest.ts, "kept").
  let keptKeys = new Set<string>();
  // Deferred parts not read yet: their stored key and the array their records go into.
  let deferredParts = new Map<string, unknown[]>();
  let storedKept = '';
  // For a layout that splits by changes: the key each part was last written under, by its name in
  // the layout. Known once a save of the whole split went through; forgotten on a load and when a
  // save fails (the next save then takes the whole split again).
  let writtenKeys: Map<string, string> | null = null;
  let pendingKeptInPlace: string[] = [];
  let asideToWrite: AsideEntry[] = [];
  let pendingAsideProblems: string[] = [];

  let writing = false;
  let dirty = false;
  // Changes made to a partitioned store, and how many of them the database holds.
  let changes = 0;
  let storedChanges = 0;
  const storedListeners = new Set<() => void>();
  let storedWaiters: Array<{ change: number; hasten: boolean; resolve: () => void; reject: (error: Error) => void }> = [];
  let listeningForPageExit = false;
  let idleWaiters: Array<() => void> = [];
  // When the last write started, and how to end the pause before the next one early.
  let lastWriteStart = Number.NEGATIVE_INFINITY;
  let endPause: (() => void) | null = null;

  let baseSet: StoreApi<S>['setState'];
  const api = createStore<S>()((set, get) => {
    baseSet = set;
    return initializer((update, setOptions) => setState(update, false, setOptions?.deferWrite === true), get);
  });
  const initialState = api.getState();

  function setLoadState(next: LoadState): void {
    loadState = next;
    for (const listener of [...loadListeners]) listener(next);
  }

  // An update that hands back the state it was given changes nothing and writes nothing.
  function setState(update: Update<S>, replace?: boolean, deferWrite = false): void {
    const before = api.getState();
    if (replace) baseSet(update as S, true);
    else baseSet(update);
    if (loadState !== 'hydrated') {
      pending.push(replace ? () => update as S : update);
      return;
    }
    if (api.getState() === before) return;
    if (deferWrite && backend.kind === 'key-value') deferKeyValueWrite();
    else persistChange();
  }
  api.setState = setState as StoreApi<S>['setState'];

  // ---- reporting -------------------------------------------------------------------------------

  function reportWriteFailure(error: unknown): void {
    const text = errorText(error);
    // A try of the timer refused for the same reason tells nothing new (nor brings back a notice
    // the user dismissed).
    const repeated = retrying && text === lastError;
    retrying = false;
    lastError = text;
    scheduleRetry();
    if (repeated) return;
    const failed = (words: string) =>
      `Velmora could not save your ${label}: ${words} Your changes are kept in this window, and Velmora keeps trying to save them.`;
    console.error(`[Velmora] Could not save "${name}".`, error);
    notices().report({ storeKey: name, kind: 'write-failed', message: failed(text), detail: text });
    // The platform seldom says why; a disk with no room left is said so, once the shell has told.
    void dataFolderSpace().then((space) => {
      const words = storageFailureInWords(text, space);
      if (space === null || words === text || lastError !== text) return;
      if (!notices().notices.some((notice) => notice.id === storageNoticeId(name, 'write-failed'))) return;
      notices().report({ storeKey: name, kind: 'write-failed', message: failed(words), detail: text });
    });
  }

  function reportWriteSuccess(): void {
    retrying = false;
    if (retryTimer !== null) clearTimeout(retryTimer);
    retryTimer = null;
    retryWait = RETRY_FIRST_MS;
    if (lastError === null) return;
    lastError = null;
    notices().resolve(name, 'write-failed');
  }

  function reportKeptAside(derivedKeys: string[], problems: string[]): void {
    if (derivedKeys.length === 0 && problems.length === 0) return;
    const message =
      derivedKeys.length > 0
        ? keptAsideMessage(label, derivedKeys.join('", "'))
        : `Some saved ${label} could not be read and were left out.`;
    console.warn(`[Velmora] ${message}`, problems.join(' '));
    notices().report({ storeKey: name, kind: 'kept-aside', message, detail: problems.join(' ') });
  }

  function failLoad(error: unknown, what: string): void {
    loadError = error instanceof Error ? error : new Error(errorText(error));
    const message = `Velmora could not ${what} its saved ${label}: ${errorText(error)} Your changes are kept in this window but are not saved until the saved data can be read.`;
    console.error(`[Velmora] Could not ${what} "${name}".`, error);
    notices().report({ storeKey: name, kind: 'read-failed', message, detail: errorText(error) });
    setLoadState('failed');
  }

  // ---- loading ---------------------------------------------------------------------------------

  function checkEnvelope(envelope: PersistedEnvelope, decoded: DecodedLoad<P>): void {
    let state = envelope.state as Record<string, unknown>;
    if (envelope.version !== version) {
      if (!options.migrate) {
        decoded.unusable = `The stored value has version ${envelope.version}; this store reads only version ${version}.`;
        return;
      }
      try {
        state = options.migrate(state, envelope.version);
      } catch (error) {
        decoded.unusable = `The stored value of version ${envelope.version} could not be migrated (${errorText(error)}).`;
        return;
      }
      decoded.writeBack = true;
    }
    try {
      if (!isPlainObject(state)) throw new UnusableStoredState('The stored state is not an object.');
      decoded.checked = options.check(state);
    } catch (error) {
      decoded.unusable = errorText(error);
      return;
    }
    if (decoded.checked.rejected.length > 0) {
      decoded.problems.push(`${decoded.checked.rejected.length} stored record(s) had fields of the wrong type.`);
      decoded.writeBack = true;
    }
  }

  function decodeKeyValue(text: string | null): DecodedLoad<P> {
    const decoded: DecodedLoad<P> = { envelope: null, unusable: null, problems: [], aside: [], keptInPlace: [], writeBack: false };
    const reading = readEnvelope(text, version);
    if (reading.kind === 'unreadable') decoded.unusable = reading.reason;
    if (reading.kind !== 'envelope') return decoded;
    decoded.envelope = reading.envelope;
    checkEnvelope(reading.envelope, decoded);
    if (decoded.checked && decoded.checked.rejected.length > 0 && text !== null) decoded.aside.push({ from: name, text });
    return decoded;
  }

  function decodePartitioned(read: PartitionedRead): DecodedLoad<P> {
    const { head } = read;
    const decoded: DecodedLoad<P> = { envelope: null, unusable: null, problems: [], aside: [], keptInPlace: [], writeBack: false };
    storedParts = new Map();
    storedNames = [];
    storedFields = null;
    storedVersion = null;
    keptKeys = new Set();
    storedKept = '';
    writtenKeys = null;
    deferredParts = new Map();
    if (head === null && read.orphans.size === 0) return decoded;
    const manifest = readManifest(name, head);
    if (!manifest) {
      if (read.orphans.size > 0 && isDamagedHead(head)) return rebuildFromParts(read, decoded);
      // The whole-state form: an older save, or a value copied from the key-value storage.
      const reading = readEnvelope(head, version);
      if (reading.kind === 'unreadable') decoded.unusable = reading.reason;
      if (reading.kind !== 'envelope') return decoded;
      decoded.envelope = reading.envelope;
      checkEnvelope(reading.envelope, decoded);
      if (decoded.checked && decoded.checked.rejected.length > 0 && head !== null) decoded.aside.push({ from: name, text: head });
      return decoded;
    }
    storedNames = manifest.parts;
    storedFields = JSON.stringify(manifest.fields);
    storedVersion = manifest.version;
    keptKeys = new Set(manifest.kept ?? []);
    storedKept = [...keptKeys].join('\n');
    return joinParts(manifest.version, manifest.fields, manifest.parts, read.parts, read.unreadable, decoded, read.deferred);
  }

  // A head that is there but cannot be told apart as either form: not JSON, damaged bytes (read
  // back as null), or JSON that is neither a manifest nor a whole-state text. (A whole-state text of
  // another version or shape is readable: it is handled as such.)
  function isDamagedHead(head: string | null): boolean {
    if (head === null) return true;
    try {
      const parsed: unknown = JSON.parse(head);
      return !isPlainObject(parsed) || !('state' in parsed);
    } catch {
      return true;
    }
  }

  // The head was damaged but its parts are there: join every readable part (in the layout's order)
  // as the current version, set the damaged head aside, and write a new head at once.
  function rebuildFromParts(read: PartitionedRead, decoded: DecodedLoad<P>): DecodedLoad<P> {
    const names = [...read.orphans.keys()];
    const ordered = backend.kind === 'partitioned' && backend.layout.recoverOrder ? backend.layout.recoverOrder(names.map((full) => full.slice(name.length + 1))) : null;
    const fullNames = ordered ? ordered.map((relative) => partKey(name, relative)) : names.sort();
    decoded.problems.push(
      `The stored index "${name}" could not be read; Velmora rebuilt it from the ${fullNames.length} stored part(s) under it.`,
    );
    if (read.head !== null) decoded.aside.push({ from: name, text: read.head });
    joinParts(version, {}, fullNames, read.orphans, read.unreadable, decoded);
    decoded.writeBack = true;
    return decoded;
  }

  function joinParts(
    storedAs: number,
    fields: Record<string, unknown>,
    fullNames: string[],
    texts: Map<string, string | null>,
    unreadable: Set<string>,
    decoded: DecodedLoad<P>,
    deferred?: Set<string>,
  ): DecodedLoad<P> {
    const prefix = `${name}/`;
    const entries: PartEntry[] = [];
    const aside: AsideEntry[] = [...decoded.aside];
    for (const fullName of fullNames) {
      if (deferred?.has(fullName)) {
        const placeholder: unknown[] = [];
        deferredParts.set(fullName, placeholder);
        storedParts.set(fullName, placeholder);
        entries.push({ name: logicalPartName(fullName.slice(prefix.length)), value: placeholder, stored: fullName, deferred: true });
        continue;
      }
      const text = texts.get(fullName) ?? null;
      if (text === null) {
        if (unreadable.has(fullName)) {
          // Its bytes cannot be read, so they cannot be copied aside: they stay where they are.
          decoded.problems.push(`The stored part "${fullName}" could not be read; it stays stored under its key and is never written over.`);
          keptKeys.add(fullName);
          decoded.keptInPlace.push(fullName);
        } else {
          decoded.problems.push(`The stored part "${fullName}" is missing.`);
        }
        continue;
      }
      try {
        const value: unknown = JSON.parse(text);
        storedParts.set(fullName, value);
        entries.push({ name: logicalPartName(fullName.slice(prefix.length)), value, stored: fullName });
      } catch {
        decoded.problems.push(`The stored part "${fullName}" is not JSON.`);
        aside.push({ from: fullName, text });
      }
    }
    const joined =
      backend.kind === 'partitioned'
        ? backend.layout.join(fields, entries, (part, reason) => {
          const fullName = part.stored ?? partKey(name, part.name);
          decoded.problems.push(reason);
          storedParts.delete(fullName);
          aside.push({ from: fullName, text: texts.get(fullName) ?? JSON.stringify(part.value) });
        })
      : {};
    const reading = envelopeFromValue({ state: joined, version: storedAs }, version);
    if (reading.kind !== 'envelope') {
      decoded.unusable = reading.kind === 'unreadable' ? reading.reason : 'The stored manifest is empty.';
      return decoded;
    }
    decoded.envelope = reading.envelope;
    checkEnvelope(reading.envelope, decoded);
    decoded.aside = aside;
    if (decoded.checked && decoded.checked.rejected.length > 0) {
      decoded.aside.push({ from: name, text: JSON.stringify({ version: storedAs, rejected: decoded.checked.rejected }) });
    }
    if (aside.length > 0 || decoded.problems.length > 0) decoded.writeBack = true;
    return decoded;
  }

  // Puts the loaded state (or the defaults) in place, replays the changes made meanwhile and
  // opens the store for writing.
  function finishLoad(checked: Checked<P> | undefined, writeBack: boolean): void {
    let state = checked ? merge(checked.state, initialState) : initialState;
    const replay = pending;
    pending = [];
    for (const update of replay) state = apply(state, update);
    baseSet(state, true);
    loadError = null;
    notices().resolve(name, 'read-failed');
    setLoadState('hydrated');
    if (writeBack || replay.length > 0) persistChange();
    options.onHydrated?.(api.getState);
  }

  function loadKeyValue(storage: SyncTextStorage): void {
    let text: string | null;
    try {
      text = storage.getItem(name);
    } catch (error) {
      options.onLoadProblem?.(error);
      failLoad(error, 'read');
      return;
    }
    const decoded = decodeKeyValue(text);
    const setAside = decoded.unusable !== null ? text : decoded.aside[0]?.text ?? null;
    if (decoded.unusable !== null) {
      decoded.problems.unshift(decoded.unusable);
      options.onLoadProblem?.(new Error(decoded.unusable));
    }
    if (setAside !== null) {
      let derived: string;
      try {
        derived = storage.keepAside(name, setAside);
        // Kept under the derived key now: the next start must not find it (and set it aside) again.
        if (decoded.unusable !== null) storage.removeItem(name);
      } catch (error) {
        failLoad(error, 'set aside the unreadable part of');
        return;
      }
      reportKeptAside([derived], decoded.problems);
    }
    finishLoad(decoded.unusable === null ? decoded.checked : undefined, decoded.writeBack);
  }

  async function loadPartitioned(storage: IndexedDbStateStorage): Promise<void> {
    let read;
    const { layout } = backend as Extract<PersistBackend<P>, { kind: 'partitioned' }>;
    const defer = layout.deferPart ? (fullName: string) => layout.deferPart!(logicalPartName(fullName.slice(name.length + 1))) : undefined;
    try {
      read = await storage.readParts(name, defer);
    } catch (error) {
      options.onLoadProblem?.(error);
      failLoad(error, 'read');
      return;
    }
    const decoded = decodePartitioned(read);
    if (decoded.unusable !== null) {
      decoded.problems.unshift(decoded.unusable);
      options.onLoadProblem?.(new Error(decoded.unusable));
      let derived: string | null;
      try {
        derived = await storage.moveAside(name);
      } catch (error) {
        failLoad(error, 'set aside the unreadable part of');
        return;
      }
      storedParts = new Map();
      storedNames = [];
      storedFields = null;
      storedVersion = null;
      keptKeys = new Set();
      storedKept = '';
      writtenKeys = null;
      deferredParts = new Map();
      reportKeptAside(derived ? [derived] : [], decoded.problems);
      finishLoad(undefined, false);
      return;
    }
    // Whatever must be set aside goes in the same transaction as the first save, which rewrites
    // the parts it came from; until that save succeeds, every save carries it.
    asideToWrite = decoded.aside;
    if (decoded.aside.length === 0) reportKeptAside(decoded.keptInPlace, decoded.problems);
    else {
      pendingAsideProblems = decoded.problems;
      pendingKeptInPlace = decoded.keptInPlace;
    }
    finishLoad(decoded.checked, decoded.writeBack);
  }

  let loading: Promise<void> | null = null;
  function load(): Promise<void> {
    setLoadState('loading');
    if (backend.kind === 'key-value') {
      loadKeyValue(backend.storage);
      return Promise.resolve();
    }
    loading = loadPartitioned(backend.storage).finally(() => (loading = null));
    return loading;
  }

  // ---- writing ---------------------------------------------------------------------------------

  let deferredTimer: ReturnType<typeof setTimeout> | null = null;

  function deferKeyValueWrite(): void {
    if (deferredTimer !== null) return;
    deferredTimer = setTimeout(writeDeferred, DEFERRED_WRITE_MS);
    if (!listeningForPageExit && typeof window !== 'undefined') {
      listeningForPageExit = true;
      window.addEventListener('pagehide', writeDeferred);
      window.addEventListener('beforeunload', writeDeferred);
    }
  }

  // Writes a deferred change now; nothing when none waits.
  function writeDeferred(): void {
    if (deferredTimer === null) return;
    persistChange();
  }

  function persistChange(): void {
    retrying = false;
    if (backend.kind === 'key-value') {
      writeKeyValue(backend.storage);
      return;
    }
    changes += 1;
    startWrite();
  }

  function writeKeyValue(storage: SyncTextStorage): void {
    if (deferredTimer !== null) {
      clearTimeout(deferredTimer);
      deferredTimer = null;
    }
    if (loadState !== 'hydrated') return;
    try {
      storage.setItem(name, serializeEnvelope(options.partialize(api.getState()), version));
    } catch (error) {
      reportWriteFailure(error);
      return;
    }
    reportWriteSuccess();
    notifyStored();
  }

  // Partitioned stores: the state as it is now is written next.
  function startWrite(): void {
    if (backend.kind !== 'partitioned') return;
    dirty = true;
    if (!writing) {
      writing = true;
      queueMicrotask(() => void writeLoop(backend.storage, backend.layout));
    }
  }

  // ---- refused writes ----------------------------------------------------------------------------

  function scheduleRetry(): void {
    if (retryTimer !== null) return;
    retryTimer = setTimeout(() => {
      retryTimer = null;
      retryNow();
    }, retryWait);
    retryWait = Math.min(retryWait * 2, RETRY_LONGEST_MS);
  }

  // Writes the state again after a refused write (the timer's turn, or a flush that cannot wait).
  function retryNow(): void {
    if (retryTimer !== null) clearTimeout(retryTimer);
    retryTimer = null;
    if (lastError === null || loadState !== 'hydrated') return;
    retrying = true;
    if (backend.kind === 'key-value') writeKeyValue(backend.storage);
    // A write under way holds the whole state already; the loop writes again only after it.
    else if (!writing) startWrite();
  }

  // Settles the waiters for changes up to `through`: stored, or not stored for `error`.
  function settleStored(through: number, error: Error | null): void {
    if (error === null) storedChanges = Math.max(storedChanges, through);
    const waiting = storedWaiters;
    storedWaiters = [];
    for (const waiter of waiting) {
      if (waiter.change > through) storedWaiters.push(waiter);
      else if (error === null) waiter.resolve();
      else waiter.reject(error);
    }
    if (error === null) notifyStored();
  }

  function notifyStored(): void {
    for (const listener of [...storedListeners]) listener();
  }

  // The save of a change the layout gave as its changed parts: the part list stays as written, so
  // each changed part goes under the key it was written under, and the manifest is written only
  // when its fields changed. Undefined: the change cannot be saved so (the whole split is taken);
  // null: nothing to write.
  function changedSave(layout: PartitionLayout<P>, state: P): Save | null | undefined {
    if (!writtenKeys || !layout.splitChanges || asideToWrite.length > 0 || storedVersion !== version) return undefined;
    const changes = layout.splitChanges(state);
    if (!changes) return undefined;
    const keys = writtenKeys;
    const put: Array<[string, string]> = [];
    const written: Array<[string, unknown]> = [];
    for (const part of changes.changed) {
      const fullName = keys.get(part.name);
      if (fullName === undefined || !storedParts.has(fullName)) return undefined;
      if (samePart(storedParts.get(fullName), part.value)) continue;
      put.push([fullName, textOf(layout, part.value)]);
      written.push([fullName, part.value]);
    }
    const fields = JSON.stringify(changes.fields);
    const head = fields === storedFields ? null : serializeManifest({ version, fields: changes.fields, parts: storedNames, kept: [...keptKeys] });
    if (head === null && put.length === 0) return null;
    return {
      batch: { head, put, remove: [] },
      done() {
        for (const [fullName, value] of written) storedParts.set(fullName, value);
        storedFields = fields;
      },
    };
  }

  // The save of the whole split: every part compared with what is stored, the parts no longer
  // there removed, the manifest written when the part list, the fields or the kept keys changed.
  function wholeSave(layout: PartitionLayout<P>, state: P): Save | null {
    const split = layout.split(state);
    const names: string[] = [];
    const values = new Map<string, unknown>();
    // By layout name, for the saves by changes that follow; null when a name repeats.
    let keys: Map<string, string> | null = layout.splitChanges ? new Map() : null;
    const put: Array<[string, string]> = [];
    for (const part of split.parts) {
      let fullName = partKey(name, part.name);
      for (let attempt = 2; values.has(fullName); attempt += 1) fullName = partKey(name, `${part.name}~${attempt}`);
      // A kept key is never written: the part goes next to it.
      const wanted = fullName;
      for (let attempt = 2; keptKeys.has(fullName) || values.has(fullName); attempt += 1) fullName = `${wanted}#${attempt}`;
      names.push(fullName);
      values.set(fullName, part.value);
      if (keys) keys = keys.has(part.name) ? null : keys.set(part.name, fullName);
      if (!storedParts.has(fullName) || !samePart(storedParts.get(fullName), part.value)) {
        put.push([fullName, textOf(layout, part.value)]);
      }
    }
    const remove = storedNames.filter((fullName) => !values.has(fullName) && !keptKeys.has(fullName));
    const fields = JSON.stringify(split.fields);
    const kept = [...keptKeys];
    const manifestChanged =
      storedKept !== kept.join('\n') ||
      storedVersion !== version ||
      storedFields !== fields ||
      storedNames.length !== names.length ||
      storedNames.some((fullName, index) => fullName !== names[index]);
    const aside = asideToWrite;
    if (!manifestChanged && put.length === 0 && remove.length === 0 && aside.length === 0) {
      writtenKeys = keys;
      return null;
    }
    const head = manifestChanged ? serializeManifest({ version, fields: split.fields, parts: names, kept }) : null;
    return {
      batch: { head, put, remove, aside },
      done() {
        storedParts = values;
        storedNames = names;
        storedFields = fields;
        storedVersion = version;
        storedKept = kept.join('\n');
        writtenKeys = keys;
      },
    };
  }

  // Someone waits for the state to be stored: the next write does not wait for its turn.
  function writeAwaited(): boolean {
    return idleWaiters.length > 0 || storedWaiters.some((waiter) => waiter.hasten);
  }

  function hastenWrite(): void {
    endPause?.();
  }

  // Until the next write's turn (see `writeSpacingMs`), or until someone waits for it.
  async function pauseBeforeWrite(): Promise<void> {
    const spacing = options.writeSpacingMs ?? 0;
    const wait = lastWriteStart + spacing - Date.now();
    if (spacing <= 0 || wait <= 0 || writeAwaited()) return;
    await new Promise<void>((resolve) => {
      const timer = setTimeout(end, wait);
      function end() {
        clearTimeout(timer);
        endPause = null;
        resolve();
      }
      endPause = end;
    });
  }

  async function writeLoop(storage: IndexedDbStateStorage, layout: PartitionLayout<P>): Promise<void> {
    while (dirty && loadState === 'hydrated') {
      await pauseBeforeWrite();
      if (loadState !== 'hydrated') break;
      lastWriteStart = Date.now();
      dirty = false;
      const taking = changes;
      try {
        const state = options.partialize(api.getState());
        const changed = changedSave(layout, state);
        const save = changed === undefined ? wholeSave(layout, state) : changed;
        if (!save) {
          settleStored(taking, null);
          continue;
        }
        const aside = save.batch.aside ?? [];
        const derived = await storage.commitParts(name, save.batch);
        save.done();
        if (aside.length > 0) {
          asideToWrite = asideToWrite.slice(aside.length);
          reportKeptAside([...derived, ...pendingKeptInPlace], pendingAsideProblems);
          pendingAsideProblems = [];
          pendingKeptInPlace = [];
        }
        reportWriteSuccess();
        settleStored(taking, null);
      } catch (error) {
        // What was written is not known for sure now: the next save compares the whole split.
        writtenKeys = null;
        reportWriteFailure(error);
        settleStored(taking, new Error(lastError ?? errorText(error)));
      }
    }
    writing = false;
    // Left waiting only when the loop stopped before writing them (the store is loading again).
    if (storedWaiters.length > 0) {
      const waiting = storedWaiters;
      storedWaiters = [];
      for (const waiter of waiting) persist.flush().then(waiter.resolve, waiter.reject);
    }
    const waiters = idleWaiters;
    idleWaiters = [];
    for (const resolve of waiters) resolve();
  }

  // ---- deferred parts ------------------------------------------------------------------------------

  // Parts per read transaction, and the time one slice of parsing may take before the page gets
  // its turn again.
  const DEFERRED_BATCH = 16;
  const SLICE_MS = 8;

  async function readDeferred(storedKeys: readonly string[]): Promise<Map<string, string | null>> {
    const outcome = new Map<string, string | null>();
    if (backend.kind !== 'partitioned') return outcome;
    const wanted = storedKeys.filter((key) => {
      if (deferredParts.has(key)) return true;
      outcome.set(key, null);
      return false;
    });
    const storage = backend.storage;
    const batches: string[][] = [];
    for (let start = 0; start < wanted.length; start += DEFERRED_BATCH) batches.push(wanted.slice(start, start + DEFERRED_BATCH));
    // The next batch is read while this one is parsed.
    let next = batches.length > 0 ? storage.readPartTexts(batches[0]) : null;
    for (let index = 0; index < batches.length; index += 1) {
      const batch = batches[index];
      const { texts, unreadable } = await (next as ReturnType<typeof storage.readPartTexts>);
      next = index + 1 < batches.length ? storage.readPartTexts(batches[index + 1]) : null;
      // A failed read of the batch after this one is handled when its turn comes.
      next?.catch(() => undefined);
      let sliceStart = performance.now();
      for (const key of batch) {
        const placeholder = deferredParts.get(key);
        // Read meanwhile by another caller.
        if (!placeholder) {
          outcome.set(key, null);
          continue;
        }
        const text = texts.get(key) ?? null;
        let problem: string | null = null;
        if (text === null) {
          problem = unreadable.has(key)
            ? `The stored part "${key}" could not be read; it stays stored under its key and is never written over.`
            : `The stored part "${key}" is missing.`;
          if (unreadable.has(key)) keptKeys.add(key);
        } else {
          try {
            const value: unknown = JSON.parse(text);
            if (Array.isArray(value)) for (const item of value) placeholder.push(item);
            else problem = `The stored part "${key}" is not a list of records.`;
          } catch {
            problem = `The stored part "${key}" is not JSON.`;
          }
          if (problem !== null) asideToWrite = [...asideToWrite, { from: key, text }];
        }
        deferredParts.delete(key);
        outcome.set(key, problem);
        if (performance.now() - sliceStart > SLICE_MS) {
          await nextTask();
          sliceStart = performance.now();
        }
      }
      await nextTask();
    }
    return outcome;
  }

  // ---- the persist interface ---------------------------------------------------------------------

  const persist: PersistApi = {
    name,
    version,
    label,
    loadState: () => loadState,
    hasHydrated: () => loadState === 'hydrated',
    whenHydrated: () =>
      loadState === 'hydrated'
        ? Promise.resolve()
        : new Promise<void>((resolve) => {
            const unsubscribe = persist.onLoadStateChange((state) => {
              if (state !== 'hydrated') return;
              unsubscribe();
              resolve();
            });
          }),
    onLoadStateChange(listener) {
      loadListeners.add(listener);
      return () => void loadListeners.delete(listener);
    },
    readDeferred,
    rehydrate: () => (loadState === 'failed' ? load() : (loading ?? Promise.resolve())),
    async flush() {
      writeDeferred();
      if (loading) await loading;
      if (loadState === 'failed') throw loadError ?? new Error(`Velmora could not read its saved ${label}.`);
      // A refused write is tried once more now rather than at its timer's turn.
      if (lastError !== null && !writing) retryNow();
      if (writing) {
        const idle = new Promise<void>((resolve) => idleWaiters.push(resolve));
        hastenWrite();
        await idle;
      }
      if (lastError !== null) throw new Error(lastError);
    },
    changeCount: () => changes,
    whenStored(change, whenOptions) {
      if (backend.kind !== 'partitioned' || loadState !== 'hydrated') return persist.flush();
      if (change <= storedChanges) return Promise.resolve();
      if (!writing && !dirty) return persist.flush();
      const hasten = whenOptions?.hasten !== false;
      const stored = new Promise<void>((resolve, reject) => storedWaiters.push({ change, hasten, resolve, reject }));
      if (hasten) hastenWrite();
      return stored;
    },
    isStored: (change) =>
      backend.kind === 'partitioned'
        ? loadState === 'hydrated' && change <= storedChanges
        : loadState === 'hydrated' && lastError === null && deferredTimer === null,
    onStored(listener) {
      storedListeners.add(listener);
      return () => void storedListeners.delete(listener);
    },
    lastError: () => lastError ?? (loadError ? loadError.message : null),
    hasUnsavedChanges: () =>
      loadState === 'hydrated' ? lastError !== null || dirty || writing || deferredTimer !== null : pending.length > 0,
  };

  liveStores.add(new WeakRef(persist));

  const useBound = ((selector?: (state: S) => unknown) => useStore(api, selector as (state: S) => unknown)) as UseBoundStore<StoreApi<S>>;
  Object.assign(useBound, api);
  const store = Object.assign(useBound, { persist }) as PersistedStore<S>;
  void load();
  return store;
}

// Every persisted store made in this page, held weakly.
const liveStores = new Set<WeakRef<PersistApi>>();

// Settles once every store of the page has stored every change made so far (a refused write is
// tried once more), or failed to: a failure is already logged, noticed and kept by its store.
// Resolves with the stores whose changes are still not saved. The application calls it before it
// quits, so that what the user just did is not lost with the page.
export async function flushAllPersistedStores(): Promise<UnsavedStore[]> {
  const flushes: Promise<unknown>[] = [];
  // Savers outside the persisted stores (the studio's open document) first: what they save may be
  // a change of a persisted store in turn.
  for (const flush of [...quitFlushes]) flushes.push(Promise.resolve().then(flush));
  await Promise.allSettled(flushes);
  flushes.length = 0;
  for (const reference of liveStores) {
    const persist = reference.deref();
    if (persist) flushes.push(persist.flush());
    else liveStores.delete(reference);
  }
  await Promise.allSettled(flushes);
  const unsaved: UnsavedStore[] = [];
  for (const reference of liveStores) {
    const persist = reference.deref();
    if (persist?.hasUnsavedChanges()) unsaved.push({ name: persist.name, label: persist.label, error: persist.lastError() });
  }
  return unsaved;
}

// The stores' last word before the application quits: flushes them all, and resolves with what
// the user must be told before quitting (changes that are still not saved), or null.
export async function flushForQuit(): Promise<string | null> {
  const unsaved = await flushAllPersistedStores();
  return unsaved.length === 0 ? null : unsavedChangesMessage(unsaved, await dataFolderSpace());
}

const quitFlushes = new Set<() => unknown>();

// Registers work that saves what the user has open (and is not in a persisted store yet) before
// the application quits; returns the function that removes it.
export function saveBeforeQuit(flush: () => unknown): () => void {
  quitFlushes.add(flush);
  return () => void quitFlushes.delete(flush);
}

declare global {
  interface Window {
    // Called by the desktop shell before it quits: settles once the stores have saved, with the
    // text that asks the user whether to quit anyway when changes could not be saved (else null).
    velmoraBeforeQuit?: () => Promise<string | null>;
  }
}

// Any page that keeps persisted stores lets the shell wait for them at quit.
if (typeof window !== 'undefined') window.velmoraBeforeQuit = flushForQuit;

// The load state of a persisted store, for components: re-renders when it changes.
export function usePersistLoadState(store: { persist: PersistApi }): LoadState {
  return useSyncExternalStore(
    (onChange) => store.persist.onLoadStateChange(onChange),
    () => store.persist.loadState(),
  );
}
