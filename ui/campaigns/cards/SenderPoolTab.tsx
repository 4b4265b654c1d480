import { useMemo, useState } from 'react';
import type { Campaign } from '../../campaignDomain/types';
import type { DeliveryReport } from '../../delivery/deliveryTypes';
import { formatCount, spacedWords } from '../report';
import { configuredSenderCount } from './cardFigures';
import { DefinitionCard, DetailTile } from './DetailTile';
import { poolSenderGroups } from './detailFigures';

export function SenderPoolTab({ campaign, report }: { campaign: Campaign; report: DeliveryReport | null }) {
  const groups = useMemo(() => poolSenderGroups(report?.records ?? []), [report]);
  const [expandedKey, setExpandedKey] = useState<string | null>(null);
  const mode = campaign.sendingMode === 'pool' ? 'Sender pool' : 'Single sender';
  const attempts = groups.reduce((sum, group) => sum + group.attempts, 0);
  const accepted = groups.reduce((sum, group) => sum + group.accepted, 0);
  const failed = groups.reduce((sum, group) => sum + group.failed, 0);
  const averageSuccess = groups.length === 0 ? 0 : Math.round(groups.reduce((sum, group) => sum + group.successRate, 0) / groups.length);

  return (
    <div className="campaign-sender-pool-tab">
      <div className="campaign-detail-tiles">
        <DetailTile label="Configured senders" value={formatCount(configuredSenderCount(campaign))} hint={mode} />
        <DetailTile label="Senders used" value={formatCount(groups.length)} hint="Based on stored delivery records" />
        <DetailTile label="Total attempts" value={formatCount(attempts)} hint="Provider send attempts" />
        <DetailTile label="Accepted" value={formatCount(accepted)} hint={`${formatCount(failed)} failed`} />
        <DetailTile label="Average success" value={`${averageSuccess}%`} hint="Across active senders" />
      </div>
      <DefinitionCard
        title="Delivery strategy"
        description="Current campaign sender configuration"
        rows={[
          ['Mode', mode],
          ['Primary sender', `${campaign.senderName} · ${campaign.senderEmail}`],
          ['Rotation', spacedWords(campaign.senderRotationStrategy)],
          ['Failover', campaign.senderFailoverEnabled ? 'Enabled' : 'Disabled'],
        ]}
      />
      {groups.length === 0 ? (
        <div className="campaign-detail-empty">
          <h3>No sender activity stored</h3>
          <p>Sender-level performance will appear after this campaign begins sending.</p>
        </div>
      ) : (
        <ol className="campaign-sender-groups">
          {groups.map((group, index) => {
            const expanded = expandedKey === group.key;
            return (
              <li key={group.key} className={expanded ? 'campaign-sender-group is-expanded' : 'campaign-sender-group'}>
                <button
                  type="button"
                  className="campaign-sender-group-head"
                  aria-expanded={expanded}
                  onClick={() => setExpandedKey(expanded ? null : group.key)}
                >
                  <span className="campaign-sender-group-number">{index + 1}</span>
                  <span className="campaign-sender-group-identity">
                    <strong>{group.name}</strong>
                    <small>{group.email}</small>
                  </span>
                  <span className="campaign-sender-group-provider">
                    <strong>{group.providerLabel}</strong>
                    <small>
                      {group.transport.toUpperCase()} · {group.authentication}
                    </small>
                  </span>
                  <span className="campaign-sender-group-figures">
                    <span>Attempts {formatCount(group.attempts)}</span>
                    <span>Accepted {formatCount(group.accepted)}</span>
                    <span>Failed {formatCount(group.failed)}</span>
                  </span>
                  <span className="campaign-sender-group-rate">
                    <b>{group.successRate}%</b>
                    <span className="campaign-progress-bar" aria-hidden="true">
                      <span style={{ width: `${group.successRate}%` }} />
                    </span>
                  </span>
                </button>
                {expanded ? (
                  <div className="campaign-sender-group-body">
                    <p>
                      {group.authentication} · {formatCount(group.accepted)} accepted · {formatCount(group.records.length)} recipients
                    </p>
                    <ul>
                      {group.records.map((record) => (
                        <li key={record.id}>
                          <span>
                            <strong>{record.recipientName}</strong>
                            <small>{record.recipientEmail}</small>
                          </span>
                          <span className={`sender-record-status sender-record-status-${record.status}`}>{record.status}</span>
                          <span>
                            {record.attempts} / {record.maxAttempts}
                          </span>
                        </li>
                      ))}
                    </ul>
                  </div>
                ) : null}
              </li>
            );
          })}
        </ol>
      )}
    </div>
  );
}
