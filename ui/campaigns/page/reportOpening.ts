import type { DeliveryRecord, DeliveryReport } from '../../delivery/deliveryTypes';
import type { DeliveryReportsState } from '../../delivery/deliveryReportsStore';
import { nextTurn } from '../../kit/yieldingSlices';

// The records a report being read shows first: the first screen of its table and a little more.
export const FIRST_RECORDS = 50;

type ReportReads = Pick<DeliveryReportsState, 'reports' | 'views' | 'readFirstRecords' | 'readView'>;

// Resolves once the page has painted what was just put in it: the next frame may come before
// the render that puts it in, so two frames, then the task after them.
export function afterPaint(): Promise<void> {
  if (typeof requestAnimationFrame !== 'function') return nextTurn();
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => void nextTurn().then(resolve))));
}

// Reads a stored report for its dialog (as views read it: the whole report when loaded, else its
// light copy, which the dialog holds). A report not read yet shows its first records first: they
// are read, handed to `showFirst`, and painted before the rest is read, so that the two reads never
// compete for the page while the dialog's first screen is made.
export async function readReportForDialog(
  reads: () => ReportReads,
  campaignId: string,
  showFirst: (records: readonly DeliveryRecord[]) => void,
  shown: () => Promise<void> = afterPaint,
): Promise<DeliveryReport | undefined> {
  const ready = () => Object.hasOwn(reads().reports, campaignId) || Object.hasOwn(reads().views, campaignId);
  if (!ready()) {
    try {
      const first = await reads().readFirstRecords(campaignId, FIRST_RECORDS);
      if (!ready()) {
        showFirst(first);
        await shown();
      }
    } catch {
      // The report is read all the same; it tells what it could not read.
    }
  }
  return reads().readView(campaignId);
}
