import { useMemo, useState } from 'react';
import { AlertTriangle, CheckCircle2, Flag, Pencil, PlusCircle, Send } from 'lucide-react';
import type { Campaign } from '../../campaignDomain/types';
import type { DeliveryReport } from '../../delivery/deliveryTypes';
import { formatCount, formatDateTime } from '../report';
import { DetailTile } from './DetailTile';
import { activityEvents, activityTiles, type ActivityFilter, type ActivityKind } from './detailFigures';

const kindIcons: Record<ActivityKind, typeof Flag> = {
  created: PlusCircle,
  edited: Pencil,
  started: Send,
  accepted: CheckCircle2,
  failed: AlertTriangle,
  completed: Flag,
};

const FILTERS: { value: ActivityFilter; label: string }[] = [
  { value: 'all', label: 'All' },
  { value: 'campaign', label: 'Campaign' },
  { value: 'recipient', label: 'Recipients' },
];

export function ActivityTab({ campaign, report }: { campaign: Campaign; report: DeliveryReport | null }) {
  const [filter, setFilter] = useState<ActivityFilter>('all');
  const events = useMemo(() => activityEvents(campaign, report), [campaign, report]);
  const tiles = activityTiles(events);
  const shown = events.filter((event) => filter === 'all' || event.category === filter);
  return (
    <div className="campaign-activity-tab">
      <div className="campaign-detail-tiles">
        <DetailTile label="Total events" value={formatCount(tiles.total)} hint="Stored campaign activity" />
        <DetailTile label="Campaign events" value={formatCount(tiles.campaign)} hint="Created, updated and completed" />
        <DetailTile label="Recipient events" value={formatCount(tiles.recipient)} hint="Accepted, delivered or failed" />
        <DetailTile label="Successful" value={formatCount(tiles.successful)} hint="Positive delivery events" tone="success" />
        <DetailTile label="Errors" value={formatCount(tiles.errors)} hint="Failed recipient events" tone="danger" />
      </div>
      <div className="campaign-activity-toolbar">
        <div>
          <h3>Campaign activity</h3>
          <p>Newest events appear first</p>
        </div>
        <div className="campaign-activity-filters" role="group" aria-label="Activity filter">
          {FILTERS.map((option) => (
            <button
              key={option.value}
              type="button"
              className={filter === option.value ? 'campaign-activity-filter is-active' : 'campaign-activity-filter'}
              aria-pressed={filter === option.value}
              onClick={() => setFilter(option.value)}
            >
              {option.label}
            </button>
          ))}
        </div>
      </div>
      {shown.length === 0 ? (
        <div className="campaign-detail-empty">
          <h3>No activity found</h3>
          <p>Choose another filter to view available campaign events.</p>
        </div>
      ) : (
        <ol className="campaign-activity-list">
          {shown.map((event) => {
            const Icon = kindIcons[event.kind];
            return (
              <li key={event.id} className={`campaign-activity-event campaign-activity-event-${event.tone}`}>
                <span className="campaign-activity-marker" aria-hidden="true">
                  <Icon size={15} />
                </span>
                <div>
                  <strong>{event.title}</strong>
                  <span className="campaign-activity-category">{event.category}</span>
                  <p>{event.description}</p>
                  {event.meta ? <small>{event.meta}</small> : null}
                </div>
                <time>{formatDateTime(event.time)}</time>
              </li>
            );
          })}
        </ol>
      )}
    </div>
  );
}
