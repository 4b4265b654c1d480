import { useEffect, useMemo, useState } from 'react';
import { useStore, type StoreApi, type UseBoundStore } from 'zustand';
import type { DeliveryRecord, DeliveryReport, DeliverySummary } from '../../delivery/deliveryTypes';
import { reportsForViews, type DeliveryReportsState } from '../../delivery/deliveryReportsStore';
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

// The summary kept with a stored report (read at the start) and its first records once read:
// what a view of the report shows while the rest is read.
export interface ReportOpeningPreview {
  summary: DeliverySummary;
  savedAt: string;
  // The records in doubt, null when the stored summary does not know it yet.
  unconfirmed: number | null;
  records: readonly DeliveryRecord[];
}

export interface OpenedReport {
  // The report as the views show it (the whole report when loaded, else its light copy), once read.
  report: DeliveryReport | null;
  // Its stored records are being read.
  reading: boolean;
  // While they are read, from the view's first render on; null for a campaign with no stored report.
  preview: ReportOpeningPreview | null;
}

type ReportsStore = UseBoundStore<StoreApi<DeliveryReportsState>>;

// The stored report of the campaign a view opens (`opened`, one object per opening; null while
// none is open), held while it is open and let go once it closes. The view shows the stored
// summary at once, the first records once read and painted, then the whole report.
export function useOpenedReport(store: ReportsStore, opened: { readonly campaignId: string } | null): OpenedReport {
  const reports = useStore(store, reportsForViews);
  const summaries = useStore(store, (state) => state.summaries);
  // The opening whose records have been read (or could not be): until then, from its first
  // render on, the view says they are being read.
  const [settled, setSettled] = useState<object | null>(null);
  const [first, setFirst] = useState<{ opened: object; records: readonly DeliveryRecord[] } | null>(null);
  useEffect(() => {
    if (!opened) return undefined;
    let closed = false;
    const release = store.getState().holdView(opened.campaignId);
    const done = () => {
      setSettled(opened);
      if (!closed) setFirst(null);
    };
    readReportForDialog(store.getState, opened.campaignId, (records) => {
      if (!closed) setFirst({ opened, records });
    }).then(done, done);
    return () => {
      closed = true;
      release();
    };
  }, [store, opened]);

  const head = opened && Object.hasOwn(summaries, opened.campaignId) ? summaries[opened.campaignId] : null;
  const firstRecords = first !== null && first.opened === opened ? first.records : null;
  const preview = useMemo(
    () => (head ? { summary: head.summary, savedAt: head.savedAt, unconfirmed: head.unconfirmed, records: firstRecords ?? [] } : null),
    [head, firstRecords],
  );
  if (!opened) return { report: null, reading: false, preview: null };
  const report = Object.hasOwn(reports, opened.campaignId) ? reports[opened.campaignId] : null;
  return { report, reading: settled !== opened && report === null && head !== null, preview };
}
