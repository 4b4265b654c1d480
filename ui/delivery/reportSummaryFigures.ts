// The delivery report's summary tiles, from the campaign's one set of outcome counts.

import type { DeliverySummary } from './deliveryTypes';
import { outcomesOfSummary } from './outcomeCounts';

// `unconfirmed`: how many of the summary's failed records are in doubt; they have a tile of their
// own after "Failed" when there are any.
export function reportSummaryFigures(summary: DeliverySummary, unconfirmed: number | null): [string, number][] {
  const outcomes = outcomesOfSummary(summary, unconfirmed);
  const figures: [string, number][] = [
    ['Total', outcomes.recipients],
    ['Accepted', outcomes.accepted],
    ['Failed', outcomes.failed],
  ];
  if (outcomes.unconfirmed > 0) figures.push(['May have been delivered', outcomes.unconfirmed]);
  figures.push(['Replied', outcomes.replied], ['Skipped', outcomes.skipped]);
  return figures;
}
