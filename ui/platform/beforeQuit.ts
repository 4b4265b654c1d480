// The page's last word before the desktop shell quits (it waits a few seconds at most): first the
// tasks registered here, such as pausing campaign runs and letting their sends in flight settle
// and be recorded, for at most QUIT_TASKS_LIMIT_MS; then every persisted store stores what it
// holds, so the flush keeps its share of the shell's wait even when a task takes too long. What is
// still not saved then is handed to the shell, which asks the user whether to quit anyway.

import { flushForQuit } from './storage';

export const QUIT_TASKS_LIMIT_MS = 4000;

type QuitTask = () => Promise<void>;

const tasks = new Set<QuitTask>();

// Registers a task to run before the stores are flushed at quit; returns its removal.
export function onBeforeQuit(task: QuitTask): () => void {
  tasks.add(task);
  return () => void tasks.delete(task);
}

// Resolves with the question for the user when changes are still not saved, else null.
export async function settleBeforeQuit(limitMs: number = QUIT_TASKS_LIMIT_MS): Promise<string | null> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<void>((resolve) => {
    timer = setTimeout(resolve, limitMs);
  });
  const running = Promise.allSettled([...tasks].map(async (task) => task())).then((outcomes) => {
    for (const outcome of outcomes) if (outcome.status === 'rejected') console.error('[Velmora] A task before quit failed.', outcome.reason);
  });
  await Promise.race([running, limit]);
  clearTimeout(timer);
  return flushForQuit();
}

// Replaces the stores' own flush (persisted.ts) as the page's answer to the shell.
if (typeof window !== 'undefined') window.velmoraBeforeQuit = () => settleBeforeQuit();
