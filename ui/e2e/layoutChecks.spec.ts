// The shared layout check against small pages whose faults are known: it finds each, and passes
// what is laid out as meant.
import { expect, test } from '@playwright/test';
import { layoutProblems } from './layoutChecks';

const box = 'width: 200px; font: 14px/20px sans-serif;';

const CASES: Array<{ name: string; html: string; found: RegExp | null }> = [
  {
    name: 'siblings laid side by side',
    html: `<div style="display: flex; gap: 8px"><p style="${box} margin: 0">One</p><p style="${box} margin: 0">Two</p></div>`,
    found: null,
  },
  {
    name: 'a sibling pulled over another',
    html: `<div><p style="${box} margin: 0; height: 40px">One</p><p style="${box} margin: -30px 0 0">Two</p></div>`,
    found: /p "One" and p "Two" overlap/,
  },
  {
    name: 'a grid row too short for its content, the next row drawn over the spill',
    html: `<div style="display: grid; height: 100px; grid-template-rows: 50px 50px"><div class="form" style="min-height: 0">${'<p style="margin: 0; height: 30px">Field</p>'.repeat(4)}</div><aside class="preview">Preview</aside></div>`,
    found: /div\.form "Field.*" and aside\.preview "Preview" overlap/,
  },
  {
    name: 'an overlay placed out of the flow on purpose',
    html: `<div style="position: relative"><p style="${box} margin: 0">Card</p><input type="checkbox" style="position: absolute; inset: 0; opacity: 0"></div>`,
    found: null,
  },
  {
    name: 'a box that hides a word too long for it',
    html: `<p class="cell" style="width: 80px; overflow: hidden; white-space: nowrap; margin: 0">Supercalifragilisticexpialidocious</p>`,
    found: /p\.cell "Supercali.*" cuts off its content/,
  },
  {
    name: 'a box that hides lines below its height',
    html: `<div class="note" style="${box} height: 30px; overflow: hidden">One<br>Two<br>Three</div>`,
    found: /div\.note "OneTwoThree" cuts off its content/,
  },
  {
    name: 'an ellipsis without the full text on hover',
    html: `<p class="subject" style="width: 80px; overflow: hidden; white-space: nowrap; text-overflow: ellipsis; margin: 0">A subject much longer than its box</p>`,
    found: /p\.subject "A subject.*" is truncated without its full text on hover/,
  },
  {
    name: 'an ellipsis with the full text on hover',
    html: `<p title="A subject much longer than its box" style="width: 80px; overflow: hidden; white-space: nowrap; text-overflow: ellipsis; margin: 0">A subject much longer than its box</p>`,
    found: null,
  },
  {
    name: 'a visually hidden label',
    html: `<span style="position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0)">A label for screen readers only</span>`,
    found: null,
  },
  {
    name: 'a box reaching past the window',
    html: `<div class="wide" style="width: 2000px; height: 10px"></div>`,
    found: /div\.wide right 2\d{3} > \d+/,
  },
  {
    name: 'a wide table inside a box that scrolls sideways',
    html: `<div style="overflow-x: auto; width: 300px"><div style="width: 2000px; height: 10px"></div></div>`,
    found: null,
  },
  {
    name: 'a result below the visible part of a box that scrolls',
    html: `<div style="height: 100px; overflow-y: auto"><div style="height: 300px"></div><div class="result" role="status">Email accepted</div></div>`,
    found: /div\.result "Email accepted": a message out of sight/,
  },
  {
    name: 'a result in view',
    html: `<div style="height: 100px; overflow-y: auto"><div class="result" role="status">Email accepted</div><div style="height: 300px"></div></div>`,
    found: null,
  },
];

test.describe('the shared layout check', () => {
  for (const entry of CASES) {
    test(entry.name, async ({ page }) => {
      await page.setViewportSize({ width: 1000, height: 680 });
      await page.setContent(`<!doctype html><html><body style="margin: 0"><main>${entry.html}</main></body></html>`);
      const problems = await layoutProblems(page);
      if (entry.found === null) expect(problems).toEqual([]);
      else expect(problems).toEqual([expect.stringMatching(entry.found)]);
    });
  }

  test('the same faults inside a dialog are found', async ({ page }) => {
    await page.setViewportSize({ width: 1000, height: 680 });
    await page.setContent(
      `<!doctype html><html><body style="margin: 0"><div role="dialog" aria-label="Send test email"><p class="cell" style="width: 80px; overflow: hidden; white-space: nowrap; margin: 0">Supercalifragilisticexpialidocious</p></div></body></html>`,
    );
    expect(await layoutProblems(page)).toEqual([expect.stringMatching(/p\.cell .* cuts off its content/)]);
  });
});
