// Hands generated content to the web view as a file download under a proposed name: the content
// becomes a typed object, a hidden link to it is followed, and the object's address is released
// afterwards (the desktop shell decides where the download lands). The shell reports the end of
// every download on the window: the file's final name (a name in use gets " (1)" and so on) and
// its folder, or why it could not be saved. A view that says a file was saved waits for that end.

import { useEffect, useRef } from 'react';
import { shellEventName } from './shell';

export type DownloadEnd =
  | { type: 'finished'; fileName: string; folder: string }
  | { type: 'failed'; fileName: string; folder: string; message: string };

export function readDownloadEnd(detail: unknown): DownloadEnd | null {
  if (typeof detail !== 'object' || detail === null) return null;
  const value = detail as Record<string, unknown>;
  if (value.channel !== 'downloads' || typeof value.fileName !== 'string' || typeof value.folder !== 'string') return null;
  if (value.type === 'finished') return { type: 'finished', fileName: value.fileName, folder: value.folder };
  if (value.type === 'failed')
    return { type: 'failed', fileName: value.fileName, folder: value.folder, message: typeof value.message === 'string' ? value.message : '' };
  return null;
}

// Why a download was not saved, as a view tells it.
export function notSavedText(end: Extract<DownloadEnd, { type: 'failed' }>): string {
  const reason = end.message.trim();
  return `Could not save ${end.fileName} to ${end.folder}${reason === '' ? '.' : `: ${reason}`}`;
}

function escaped(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

// Whether the shell's final name is the one asked for: the same, or with " (n)" before the
// extension.
export function isFinalNameOf(requested: string, final: string): boolean {
  if (final === requested) return true;
  const dot = requested.lastIndexOf('.');
  const stem = dot > 0 ? requested.slice(0, dot) : requested;
  const extension = dot > 0 ? requested.slice(dot) : '';
  return new RegExp(`^${escaped(stem)} \\(\\d+\\)${escaped(extension)}$`).test(final);
}

interface Waiter {
  fileName: string;
  onEnd: (end: DownloadEnd) => void;
}

// Downloads a view waits for, oldest first; an end goes to the first whose name it is, and when
// none waits, to the subscribers.
const waiters: Waiter[] = [];
const subscribers = new Set<(end: DownloadEnd) => void>();
let listening = false;

function listen(): void {
  if (listening || typeof window === 'undefined') return;
  listening = true;
  window.addEventListener(shellEventName, (event) => {
    const end = readDownloadEnd((event as CustomEvent).detail);
    if (!end) return;
    const index = waiters.findIndex((waiter) => isFinalNameOf(waiter.fileName, end.fileName));
    if (index >= 0) {
      const [waiter] = waiters.splice(index, 1);
      waiter.onEnd(end);
      return;
    }
    for (const subscriber of [...subscribers]) subscriber(end);
  });
}

// Calls onEnd for every download end that no view is waiting for; returns the unsubscribe function.
export function subscribeToDownloadEnds(onEnd: (end: DownloadEnd) => void): () => void {
  listen();
  subscribers.add(onEnd);
  return () => {
    subscribers.delete(onEnd);
  };
}

export const DOWNLOAD_RELEASE_MS = 1000;

// The time in a download's file name: UTC, year to seconds, with ":" and "." as "-".
export function fileTimeStamp(now: Date): string {
  return now.toISOString().replace(/[:.]/g, '-').slice(0, 19);
}

// A name as a lower-case file-name part: it is trimmed; everything but ASCII letters, digits, "_",
// "-" and blanks is removed; each run of blanks becomes one "-" and each run of "-" one "-".
// `trimAfterRemoving` trims once more after the removal, so that a blank left at either end by a
// removed character (as in "é abc") does not become a "-". Empty when nothing is left.
export function fileNameSlug(name: string, { trimAfterRemoving = false }: { trimAfterRemoving?: boolean } = {}): string {
  let kept = name.trim().replace(/[^A-Za-z0-9_\s-]/g, '');
  if (trimAfterRemoving) kept = kept.trim();
  return kept.replace(/\s+/g, '-').replace(/-+/g, '-').toLowerCase();
}

// A name as a file-name part of ASCII letters and digits: it is trimmed, every run of other
// characters becomes one "-", and a "-" at either end is dropped. The letter case is kept; empty
// when nothing is left.
export function dashedFileName(name: string): string {
  return name
    .trim()
    .replace(/[^A-Za-z0-9]+/g, '-')
    .replace(/^-/, '')
    .replace(/-$/, '');
}

// Starts the download. With onEnd, the shell's report of its end goes to onEnd (once) instead of
// the subscribers, until the returned function stops the wait.
export function downloadFile(
  content: Blob | BlobPart,
  fileName: string,
  type: string,
  releaseAfterMs = DOWNLOAD_RELEASE_MS,
  onEnd?: (end: DownloadEnd) => void,
): () => void {
  let waiter: Waiter | null = null;
  if (onEnd) {
    listen();
    waiter = { fileName, onEnd };
    waiters.push(waiter);
  }
  const stopWaiting = () => {
    const index = waiter ? waiters.indexOf(waiter) : -1;
    if (index >= 0) waiters.splice(index, 1);
  };
  try {
    startDownload(content, fileName, type, releaseAfterMs);
  } catch (error) {
    stopWaiting();
    throw error;
  }
  return stopWaiting;
}

// For a view that waits for its downloads' ends: `track` keeps each wait, and they all stop when
// the view goes, so that an end it can no longer show reaches the shell's own notice instead.
export function useDownloadWaits(): (stopWaiting: () => void) => void {
  const waits = useRef(new Set<() => void>());
  useEffect(() => {
    const current = waits.current;
    return () => {
      for (const stop of current) stop();
      current.clear();
    };
  }, []);
  return (stopWaiting) => {
    waits.current.add(stopWaiting);
  };
}

function startDownload(content: Blob | BlobPart, fileName: string, type: string, releaseAfterMs: number): void {
  const blob = content instanceof Blob ? content : new Blob([content], { type });
  const url = URL.createObjectURL(blob);
  try {
    const link = document.createElement('a');
    link.href = url;
    link.download = fileName;
    link.rel = 'noopener';
    link.style.display = 'none';
    document.body.append(link);
    try {
      link.click();
    } finally {
      link.remove();
    }
  } finally {
    if (releaseAfterMs <= 0) URL.revokeObjectURL(url);
    else window.setTimeout(() => URL.revokeObjectURL(url), releaseAfterMs);
  }
}
