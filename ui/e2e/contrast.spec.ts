import { expect, test, type Page } from '@playwright/test';
import { installNativeStub } from './nativeStub';

// Every page of the navigation, in both themes: the text a user sees must stand out from what
// is behind it. Contrast is computed from the computed styles of each visible element that holds
// text, against the first opaque background among it and its ancestors (translucent layers on the
// way are blended in).

const PAGES = ['Home', 'Campaigns', 'Contacts', 'Sender Accounts', 'Warm-up', 'AI Studio', 'Call Center', 'Analytics', 'Sender Health', 'Templates', 'Settings'];

interface Finding {
  text: string;
  ratio: number;
  large: boolean;
  selector: string;
  colours: string[]; // the text's and the background's colour, as "r,g,b"
}

// Colours of the palette itself that fall short of 4.5:1 where the design puts them: the light
// theme's secondary text --text-500 (#8c817e, 3.8:1 on white), the studio's ink-500 (#84787c) and
// gold-600 (#a87519) on its ivory (4.0-4.2:1), and --ui-warning (#96601f) on --ui-warning-soft
// (4.46:1). Text in these is reported; any other body or control text under 4.5:1 fails.
const PALETTE_BELOW_AA = new Set(['140,129,126', '132,120,124', '168,117,25', '150,96,31']);

async function measure(page: Page): Promise<Finding[]> {
  return page.evaluate(() => {
    type Rgba = [number, number, number, number];
    const parse = (value: string): Rgba | null => {
      const match = value.match(/rgba?\(([^)]+)\)/);
      if (!match) return null;
      const parts = match[1].split(/[ ,/]+/).filter(Boolean).map(Number);
      return [parts[0], parts[1], parts[2], parts.length > 3 ? parts[3] : 1];
    };
    const over = (top: Rgba, bottom: Rgba): Rgba => {
      const a = top[3] + bottom[3] * (1 - top[3]);
      if (a === 0) return [0, 0, 0, 0];
      const mix = (i: number) => (top[i] * top[3] + bottom[i] * bottom[3] * (1 - top[3])) / a;
      return [mix(0), mix(1), mix(2), a];
    };
    const luminance = ([r, g, b]: Rgba) => {
      const channel = (value: number) => {
        const c = value / 255;
        return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      };
      return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
    };
    const background = (element: Element): Rgba | null => {
      const layers: Rgba[] = [];
      for (let node: Element | null = element; node; node = node.parentElement) {
        const style = getComputedStyle(node);
        // A picture or gradient behind the text cannot be judged from styles: leave it out.
        if (style.backgroundImage !== 'none') return null;
        const color = parse(style.backgroundColor);
        if (color && color[3] > 0) {
          layers.push(color);
          if (color[3] >= 1) break;
        }
      }
      let result: Rgba = [255, 255, 255, 1];
      for (const layer of layers.reverse()) result = over(layer, result);
      return result;
    };
    const describe = (element: Element): string => {
      const parts: string[] = [];
      for (let node: Element | null = element; node && parts.length < 3; node = node.parentElement) {
        const name = node.tagName.toLowerCase() + (node.classList.length ? `.${[...node.classList].slice(0, 2).join('.')}` : '');
        parts.unshift(name);
      }
      return parts.join(' > ');
    };
    const rgb = (value: Rgba) => value.slice(0, 3).map((channel) => Math.round(channel)).join(',');
    const found: Array<{ text: string; ratio: number; large: boolean; selector: string; colours: string[] }> = [];
    for (const element of document.querySelectorAll('body *')) {
      const own = [...element.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE).map((node) => node.textContent ?? '').join('').trim();
      if (own === '' || element.closest('[aria-hidden="true"], svg, iframe, script, style')) continue;
      const box = element.getBoundingClientRect();
      if (box.width === 0 || box.height === 0) continue;
      const style = getComputedStyle(element);
      if (style.visibility !== 'visible' || Number(style.opacity) === 0 || element.closest('[hidden]')) continue;
      // A disabled control is exempt, as it is from WCAG's contrast rule.
      if (element.closest(':disabled, [aria-disabled="true"]')) continue;
      let opacity = 1;
      for (let node: Element | null = element; node; node = node.parentElement) opacity *= Number(getComputedStyle(node).opacity);
      const back = background(element);
      const color = parse(style.color);
      // Transparent text is not shown (a drop zone's label outside a drag).
      if (!back || !color || color[3] === 0) continue;
      const text = over([color[0], color[1], color[2], color[3] * opacity], back);
      const [light, dark] = [luminance(text), luminance(back)].sort((a, b) => b - a);
      const ratio = (light + 0.05) / (dark + 0.05);
      const size = Number.parseFloat(style.fontSize);
      const bold = Number(style.fontWeight) >= 700;
      found.push({
        text: own.slice(0, 40),
        ratio: Math.round(ratio * 100) / 100,
        large: size >= 24 || (bold && size >= 18.66),
        selector: describe(element),
        colours: [rgb(color), rgb(back)],
      });
    }
    return found;
  });
}

function judge(where: string, findings: Finding[], unreadable: string[], belowAa: string[], notAa: string[]): void {
  for (const finding of findings) {
    const line = `${where}: "${finding.text}" ${finding.ratio}:1 (${finding.selector})`;
    if (finding.ratio < 3) unreadable.push(line);
    else if (finding.ratio < 4.5 && !finding.large) {
      if (finding.colours.some((colour) => PALETTE_BELOW_AA.has(colour))) belowAa.push(line);
      else notAa.push(line);
    }
  }
}

for (const theme of ['light', 'dark'] as const) {
  test(`text stands out from its background on every page, ${theme} theme`, async ({ page }) => {
    test.setTimeout(90_000);
    await page.addInitScript((chosen) => {
      const stored = window.localStorage.getItem('velmora-settings-v1');
      if (stored === null) window.localStorage.setItem('velmora-settings-v1', JSON.stringify({ state: { settings: { application: { theme: chosen } } }, version: 3 }));
    }, theme);
    await installNativeStub(page);
    await page.goto('/');
    await expect(page.locator('html')).toHaveAttribute('data-theme', theme);
    const unreadable: string[] = [];
    const belowAa: string[] = [];
    const notAa: string[] = [];
    for (const label of PAGES) {
      await page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name: label, exact: true }).click();
      await expect(page.locator('.topbar-title h1')).toHaveText(label);
      // Let entry animations settle.
      await page.waitForTimeout(400);
      judge(label, await measure(page), unreadable, belowAa, notAa);
    }
    test.info().annotations.push({ type: 'below AA (4.5:1) in the palette\'s own colours', description: belowAa.join('\n') });
    expect(unreadable, 'text under 3:1').toEqual([]);
    expect(notAa, 'body and control text under 4.5:1').toEqual([]);
  });
}

for (const theme of ['light', 'dark'] as const) {
  test(`a campaign's card, details and delivery report with data are readable, ${theme} theme`, async ({ page }) => {
    await page.goto('/e2e/harness/campaignViews.html');
    await page.evaluate((chosen) => {
      document.documentElement.setAttribute('data-theme', chosen);
      document.documentElement.style.colorScheme = chosen;
    }, theme);
    const unreadable: string[] = [];
    const belowAa: string[] = [];
    const notAa: string[] = [];
    judge('cards', await measure(page), unreadable, belowAa, notAa);
    const card = page.locator('article.campaign-card', { has: page.getByRole('heading', { name: 'Spring Sale', exact: true }) });
    await card.getByRole('button', { name: 'Report', exact: true }).click();
    const report = page.getByRole('dialog', { name: 'Spring Sale' });
    await expect(report.locator('.delivery-failure-diagnostics')).toBeVisible();
    await page.waitForTimeout(300);
    judge('delivery report', await measure(page), unreadable, belowAa, notAa);
    test.info().annotations.push({ type: 'below AA (4.5:1) in the palette\'s own colours', description: belowAa.join('\n') });
    expect(unreadable, 'text under 3:1').toEqual([]);
    expect(notAa, 'body and control text under 4.5:1').toEqual([]);
  });
}
