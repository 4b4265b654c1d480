import type { Page } from '@playwright/test';

// Visible elements whose box reaches past the right edge of the window, or past their clipping
// container's (content cut off without a scrollbar to reach it).
export async function cutOff(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const found: string[] = [];
    const width = document.documentElement.clientWidth;
    for (const element of document.querySelectorAll<HTMLElement>('main *, nav *, header *')) {
      const box = element.getBoundingClientRect();
      if (box.width === 0 || box.height === 0) continue;
      const style = getComputedStyle(element);
      if (style.visibility !== 'visible' || style.position === 'fixed') continue;
      // Inside a container that scrolls sideways the content can be reached.
      let reachable = false;
      for (let node = element.parentElement; node; node = node.parentElement) {
        const overflowX = getComputedStyle(node).overflowX;
        if ((overflowX === 'auto' || overflowX === 'scroll') && node.scrollWidth > node.clientWidth) {
          // ... when the container fits in the window, so its own scrollbar can be brought into view.
          reachable = node.getBoundingClientRect().height <= window.innerHeight;
          if (!reachable) found.push(`${node.tagName.toLowerCase()}.${[...node.classList].join('.')}: taller than the window, its sideways scrollbar out of reach`);
          break;
        }
      }
      if (reachable) continue;
      if (box.right > width + 1) found.push(`${element.tagName.toLowerCase()}.${[...element.classList].join('.')} right ${Math.round(box.right)} > ${width}`);
    }
    return [...new Set(found)].slice(0, 10);
  });
}
