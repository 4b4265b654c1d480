import { CalendarClock } from 'lucide-react';
import { SectionHeading } from './formParts';
import { earliestInputValue, localInputValue, scheduleDisplay, type DeliveryOption } from './schedule';

export interface TimingSectionProps {
  delivery: DeliveryOption;
  scheduledAt: string | null;
  scheduledTimezone: string;
  now: Date;
  onDeliveryChange: (option: DeliveryOption) => void;
  onScheduleInput: (typed: string) => void;
}

export function TimingSection({ delivery, scheduledAt, scheduledTimezone, now, onDeliveryChange, onScheduleInput }: TimingSectionProps) {
  const start = delivery === 'scheduled' ? scheduleDisplay(scheduledAt) : null;
  return (
    <section className="form-section">
      <SectionHeading icon={<CalendarClock size={18} />} title="Delivery timing" help="Save as a draft or schedule automatic delivery while Velmora is running." />
      <div className="form-grid">
        <label className="form-field">
          <span>Delivery option</span>
          <select value={delivery} onChange={(event) => onDeliveryChange(event.target.value as DeliveryOption)}>
            <option value="draft">Save as draft</option>
            <option value="scheduled">Schedule for later</option>
          </select>
        </label>
        <label className="form-field">
          <span>Scheduled date and time</span>
          <input
            type="datetime-local"
            value={localInputValue(scheduledAt)}
            min={earliestInputValue(now)}
            disabled={delivery === 'draft'}
            onChange={(event) => onScheduleInput(event.target.value)}
          />
        </label>
      </div>
      {start ? (
        <div className="campaign-timing-card is-scheduled">
          <strong>Automatic desktop delivery</strong>
          <p>
            Velmora will start this campaign at {start} ({scheduledTimezone}). The desktop app must be open.
          </p>
        </div>
      ) : (
        <div className="campaign-timing-card">
          <strong>Draft only</strong>
          <p>The campaign will remain a draft until you activate it manually or schedule it later.</p>
        </div>
      )}
    </section>
  );
}
