// The delivery report's summary tiles, from the campaign's one set of outcome counts.

import type { DeliverySummary } from '../../delivery/deliveryTypes';
import { outcomesOfSummary } from '../../delivery/outcomeCounts';

export function reportSummaryFigures(summary: DeliverySummary): [string, number][] {
  const outcomes = outcomesOfSummary(summary);
  return [
    ['Total', outcomes.recipients],
    ['Accepted', outcomes.accepted],
    ['Failed', outcomes.failed],
    ['Replied', outcomes.replied],
    ['Skipped', outcomes.skipped],
  ];
}
