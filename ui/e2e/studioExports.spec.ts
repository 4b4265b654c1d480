import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { expect, test, type Page } from '@playwright/test';

const harness = '/e2e/harness/studioExports.html';
// A 2×2 PNG, red.
const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEklEQVR4nGP4z8DAwMDAwMAAAA0IAQHH9cv8AAAAAElFTkSuQmCC';

async function open(page: Page) {
  await page.goto(harness);
  await expect(page).toHaveTitle('Studio exports ready');
}

async function download(page: Page, run: () => Promise<unknown>): Promise<{ name: string; bytes: Buffer; path: string; result: unknown }> {
  const [file, result] = await Promise.all([page.waitForEvent('download'), run()]);
  const path = await file.path();
  return { name: file.suggestedFilename(), bytes: readFileSync(path), path, result };
}

test.describe('studio exports in the browser', () => {
  test('a long design becomes a paginated A4 PDF and the render frame is removed', async ({ page }) => {
    await open(page);
    const { name, bytes, result } = await download(page, () =>
      page.evaluate(
        ([png]) => {
          const h = window.studioExports;
          const document = h.defaultDocument();
          document.name = 'Spring Sale!';
          document.blocks = [h.imageBlock(png), ...Array.from({ length: 40 }, (_, index) => h.textBlock(`Paragraph ${index} of a long proof. `.repeat(8)))];
          return h.pdf(document);
        },
        [PNG],
      ),
    );
    expect(name).toBe('Spring-Sale.pdf');
    expect(bytes.subarray(0, 5).toString('latin1')).toBe('%PDF-');
    const pages = (bytes.toString('latin1').match(/\/Type \/Page\b(?!s)/g) ?? []).length;
    const reported = result as { pages: number; size: number };
    expect(reported.pages).toBeGreaterThan(1);
    expect(pages).toBe(reported.pages);
    expect(reported.size).toBe(bytes.length);
    expect(await page.evaluate(() => window.studioExports.framesLeft())).toBe(0);
  });

  test('the frame that draws the PDF receives only sanitised markup under its own script policy', async ({ page }) => {
    await open(page);
    await page.evaluate(() => {
      const seen: string[] = [];
      (window as unknown as { __frames: string[] }).__frames = seen;
      new MutationObserver((records) => {
        for (const record of records) for (const node of record.addedNodes) if (node instanceof HTMLIFrameElement) seen.push(`${node.getAttribute('sandbox')}|${node.srcdoc}`);
      }).observe(document.body, { childList: true });
    });
    await download(page, () =>
      page.evaluate(() => {
        const h = window.studioExports;
        const document = h.defaultDocument();
        document.blocks = [
          h.textBlock('<img src="x" onerror="window.top.__studioPwned = 1"><script>window.top.__studioPwned = 2</script><a href="javascript:window.top.__studioPwned=3">link</a> text'),
        ];
        return h.pdf(document);
      }),
    );
    const frames = await page.evaluate(() => (window as unknown as { __frames: string[] }).__frames);
    expect(frames).toHaveLength(1);
    const [sandbox, srcdoc] = frames[0].split(/\|(.*)/s);
    expect(sandbox).toBe('allow-same-origin allow-scripts');
    expect(srcdoc.startsWith('<meta http-equiv="Content-Security-Policy" content="script-src \'none\';')).toBe(true);
    expect(srcdoc).toContain('<a>link</a> text');
    for (const hostile of ['onerror', '<script', 'javascript:', '<img src="x"']) expect(srcdoc).not.toContain(hostile);
    expect(await page.evaluate(() => (window as unknown as { __studioPwned?: number }).__studioPwned ?? null)).toBeNull();
  });

  test('the ZIP package opens in independent readers with its assets', async ({ page }) => {
    await open(page);
    const { name, path } = await download(page, () =>
      page.evaluate(
        ([png]) => {
          const h = window.studioExports;
          const document = h.defaultDocument();
          document.blocks = [h.imageBlock(png), h.imageBlock(png), h.imageBlock('https://cdn.example.com/photo.jpg')];
          return h.zip(document);
        },
        [PNG],
      ),
    );
    expect(name).toBe('untitled-email-package.zip');
    execFileSync('unzip', ['-tq', path]);
    const listing = execFileSync('/usr/bin/python3', ['-c', 'import sys, zipfile; print("\\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))', path], { encoding: 'utf8' });
    expect(listing.trim().split('\n')).toEqual(['email.html', 'email.txt', 'template.velmora.json', 'manifest.json', 'validation.json', 'README.txt', 'assets/image-01.png']);
    const html = execFileSync('unzip', ['-p', path, 'email.html'], { encoding: 'utf8' });
    expect(html.match(/src="assets\/image-01\.png"/g)).toHaveLength(2);
    expect(html).toContain('src="https://cdn.example.com/photo.jpg"');
  });
});
