// A quit lets the retries in flight end and stores their records, so that none is sent again.

import { onBeforeQuit } from '../../platform/beforeQuit';

interface SettlesRetries {
  settleRetriesBeforeQuit(): Promise<void>;
}

// Every controller of the page, so that a quit can wait for their retries.
const liveControllers = new Set<WeakRef<SettlesRetries>>();

// Makes a quit wait for the controller's retries in flight (held weakly).
export function settleAtQuit(controller: SettlesRetries): void {
  liveControllers.add(new WeakRef(controller));
}

// Settles once every controller's retries in flight have ended and their records are stored;
// "Retry failed" stops before its next record. The application calls it before it quits, as it
// pauses the campaign runs.
export async function settleCampaignRetriesBeforeQuit(): Promise<void> {
  const settling: Promise<void>[] = [];
  for (const reference of liveControllers) {
    const controller = reference.deref();
    if (controller) settling.push(controller.settleRetriesBeforeQuit());
    else liveControllers.delete(reference);
  }
  await Promise.all(settling);
}

onBeforeQuit(settleCampaignRetriesBeforeQuit);
