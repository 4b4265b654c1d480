import { type BuilderInspection, kilobytes, scoreBand } from './inspection';

export function InspectWorkspace({ inspection }: { inspection: BuilderInspection }) {
  const band = scoreBand(inspection.score);
  const figures: Array<[string, string]> = [
    ['HTML size', kilobytes(inspection.htmlBytes)],
    ['Plain text', kilobytes(inspection.plainTextBytes)],
    ['Images', String(inspection.images.length)],
    ['Links', String(inspection.links.length)],
    ['Merge tags', String(inspection.mergeTags.length)],
    ['Spam phrases', String(inspection.spamPhrases.length)],
  ];
  const quality: Array<[string, number | boolean]> = [
    ['Images missing ALT text', inspection.missingAlt],
    ['Unlabelled links or buttons', inspection.emptyButtons],
    ['Unsafe or unsupported patterns', inspection.unsafePatterns],
    ['Image-to-text balance', inspection.imageTextRisk],
  ];
  return (
    <section className="studio-v2-inspect" aria-label="Inspection">
      <div className="studio-v2-score-row">
        <div className={`studio-v2-score ${band.band}`} aria-label="Deliverability score">
          <strong>{inspection.score}</strong>
          <span>Deliverability score</span>
        </div>
        <div>
          <strong>{band.text}</strong>
          <p>Live local analysis. Authentication status is checked elsewhere in Sender Health.</p>
        </div>
      </div>
      <dl className="studio-v2-figures">
        {figures.map(([label, value]) => (
          <div key={label}>
            <dt>{label}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      <div className="studio-v2-boxes">
        <section>
          <h5> Pre-flight checklist</h5>
          {inspection.warnings.length === 0 ? (
            <p>No major local issues detected.</p>
          ) : (
            <ul className="studio-v2-warnings">
              {inspection.warnings.map((warning) => (
                <li key={warning}>
                  <span aria-hidden="true">!</span> {warning}
                </li>
              ))}
            </ul>
          )}
        </section>
        <section>
          <h5> HTML quality &amp; accessibility</h5>
          <ul>
            {quality.map(([label, value]) => (
              <li key={label}>
                {label}: {typeof value === 'number' ? value : value ? '!' : '✓'}
              </li>
            ))}
          </ul>
        </section>
        <section>
          <h5> Link inspector</h5>
          {inspection.links.length === 0 ? (
            <p>No links detected.</p>
          ) : (
            <ol className="studio-v2-links">
              {inspection.links.map((link, index) => (
                <li key={`${index}-${link.href}`}>{link.href || 'Empty link'}</li>
              ))}
            </ol>
          )}
        </section>
        <section>
          <h5> Merge tags &amp; spam words</h5>
          <p>{inspection.mergeTags.length === 0 ? 'No merge tags detected.' : inspection.mergeTags.join(', ')}</p>
          <p>{inspection.spamPhrases.length === 0 ? 'No common spam phrases detected.' : inspection.spamPhrases.join(', ')}</p>
        </section>
      </div>
    </section>
  );
}
