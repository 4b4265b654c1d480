import { describe, expect, it } from 'vitest';
import { withoutContentText } from './lightRecords';
import { record } from '../testing/deliveryFixtures';
import type { DeliveryRecord } from './deliveryTypes';

function emptied(records: DeliveryRecord[]): unknown {
  return JSON.parse(JSON.stringify(records.map((each) => ({ ...each, renderedHtml: '', renderedPlainText: '', renderedPdfHtml: '', renderedPdfEmailMessage: '' }))));
}

describe('stored records without their content text', () => {
  it.each([
    ['plain content', {}],
    ['quotes, backslashes and a trailing backslash', { renderedHtml: '<a href="x">"q"</a>\\', renderedPlainText: 'C:\\', renderedPdfHtml: '\\"', renderedPdfEmailMessage: '\\\\' }],
    ['a key written inside another text', { renderedSubject: '","renderedHtml":"oops', recipientName: '{"renderedPlainText":"x"}', renderedHtml: ',"renderedHtml":"' }],
    ['a text that ends in a backslash before a content field', { renderedSubject: 'ends with \\', renderedSenderName: '\\\\', renderedHtml: '<p>\u00fc \u{1F600} \n\t</p>' }],
    ['empty content', { renderedHtml: '', renderedPlainText: '', renderedPdfHtml: '', renderedPdfEmailMessage: '' }],
  ])('%s: parses to the records with those four fields empty and every other field as it was', (_, fields) => {
    const records = [record('c1', 'a@x.io', fields), record('c1', 'b@x.io', { ...fields, renderedPdfFileName: 'renderedHtml.pdf' })];
    const text = JSON.stringify(records);
    const stripped = withoutContentText(text);
    expect(JSON.parse(stripped)).toEqual(emptied(records));
    if (JSON.stringify(emptied(records)) !== text) expect(stripped.length).toBeLessThan(text.length);
  });
});
