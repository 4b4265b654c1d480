import type { AnalyticsTrendDay } from './analyticsFigures';

// A column's height in percent of the chart: at least 4, the busiest day 100.
export function columnHeight(total: number, largest: number): number {
  return Math.max(4, (total / Math.max(1, largest)) * 100);
}

export function TrendChart({ days, empty }: { days: readonly AnalyticsTrendDay[]; empty: boolean }) {
  const largest = Math.max(1, ...days.map((day) => day.total));
  return (
    <div className="analytics-chart-frame">
      <div className="analytics-chart" role="img" aria-label="Daily delivery activity chart">
        {days.map((day) => {
          const parts = [
            { key: 'accepted', count: day.accepted },
            { key: 'failed', count: day.failed },
            { key: 'replied', count: day.replied },
          ].filter((part) => part.count > 0);
          const stacked = parts.reduce((sum, part) => sum + part.count, 0);
          return (
            <div key={day.dateKey} className="analytics-chart-day" title={`${day.label}: ${day.total} records`}>
              <div className="analytics-chart-column" style={{ height: `${columnHeight(day.total, largest)}%` }}>
                {parts.map((part) => (
                  <span key={part.key} className={`is-${part.key}`} style={{ height: `${(part.count / stacked) * 100}%` }} />
                ))}
              </div>
              <small>{day.label}</small>
            </div>
          );
        })}
      </div>
      {empty ? <p className="analytics-chart-empty">Send a campaign to begin building analytics.</p> : null}
    </div>
  );
}
