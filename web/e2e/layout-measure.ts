// Geometry read inside the page: what scrolls or clips sideways, which texts take
// more than one line, and whether the elements showing a text stay in their column.
import type { Page } from 'playwright-core';

/**
 * Every box whose content is wider than the box: the page itself, boxes that
 * scroll, and boxes that clip, except a line cut off with an ellipsis (which
 * clips on purpose) and form fields (which scroll their own text). Answers a
 * short description of each.
 */
export function sidewaysOverflow(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const found: string[] = [];
    for (const element of [document.documentElement, ...document.querySelectorAll('body *')]) {
      if (element.matches('input, textarea, select, option')) continue;
      const style = getComputedStyle(element);
      const boxed = element === document.documentElement || style.overflowX !== 'visible';
      if (!boxed || style.textOverflow === 'ellipsis') continue;
      if (element.scrollWidth > element.clientWidth) {
        const name = `${element.tagName.toLowerCase()}.${String(element.className).split(' ').slice(0, 4).join('.')}`;
        found.push(`${name} ${element.scrollWidth} > ${element.clientWidth}`);
      }
    }
    return found;
  });
}

/** A text of the page and the number of lines it takes. */
export interface TextLines {
  text: string;
  lines: number;
}

/**
 * The visible texts of the page that take more than one line, leaving out
 * those equal to one of `wrapping` (texts that may wrap by design). A text cut
 * off with an ellipsis takes one line.
 */
export function wrappedTexts(page: Page, wrapping: string[]): Promise<TextLines[]> {
  return page.evaluate((free) => {
    const found: { text: string; lines: number }[] = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    const range = document.createRange();
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = node.textContent?.trim() ?? '';
      if (!text || free.includes(text) || node.parentElement?.closest('option, script, style')) continue;
      range.selectNodeContents(node);
      // Pieces of one line (in other fonts, say) overlap in height; a piece
      // that starts below the middle of the line so far starts a new line.
      const rects = [...range.getClientRects()].filter((r) => r.width > 0).sort((a, b) => a.top - b.top);
      let lines = 0;
      let middle = -Infinity;
      for (const rect of rects) {
        if (rect.top > middle) {
          lines += 1;
          middle = rect.top + rect.height / 2;
        }
      }
      if (lines > 1) found.push({ text, lines });
    }
    return found;
  }, wrapping);
}

/**
 * The elements showing `text` (as their own text, their value or a chosen
 * option) that reach past their column (the nearest dialog, side column, main
 * area or view) or past the window, or whose text runs past their own box without an
 * ellipsis, each as a short description.
 */
export function textsOutsideColumn(page: Page, text: string): Promise<string[]> {
  return page.evaluate((needle) => {
    const shows = (element: Element) =>
      [...element.childNodes].some((child) => child.nodeType === Node.TEXT_NODE && child.textContent?.includes(needle)) ||
      ((element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement) && element.value.includes(needle)) ||
      (element instanceof HTMLSelectElement && (element.selectedOptions[0]?.text.includes(needle) ?? false));
    const found: string[] = [];
    for (const element of document.querySelectorAll('body *')) {
      if (element.matches('option') || !shows(element)) continue;
      const box = element.getBoundingClientRect();
      if (box.width === 0) continue;
      const column = element.parentElement?.closest('[role="alertdialog"], aside, main, [data-view]')?.getBoundingClientRect();
      const left = Math.max(column?.left ?? 0, 0);
      const right = Math.min(column?.right ?? Infinity, document.documentElement.clientWidth);
      const style = getComputedStyle(element);
      const spills = style.display !== 'inline' && style.textOverflow !== 'ellipsis' && !element.matches('input, textarea, select');
      const tag = element.tagName.toLowerCase();
      if (box.left < left - 0.5 || box.right > right + 0.5) {
        found.push(`${tag}: ${box.left}-${box.right} outside ${left}-${right}`);
      } else if (spills && element.scrollWidth > element.clientWidth) {
        found.push(`${tag}: text ${element.scrollWidth} wide in ${element.clientWidth}`);
      }
    }
    return found;
  }, text);
}

/**
 * Rows of controls that must keep to one line (the elements matching
 * `selector`) whose shown children sit on more than one line, each described
 * by the texts of the row.
 */
export function rowsOnSeveralLines(page: Page, selector: string): Promise<string[]> {
  return page.evaluate((rowSelector) => {
    const found: string[] = [];
    for (const row of document.querySelectorAll(rowSelector)) {
      const boxes = [...row.children].map((child) => child.getBoundingClientRect()).filter((box) => box.width > 1 && box.height > 1);
      if (boxes.length < 2) continue;
      const lowestTop = Math.max(...boxes.map((box) => box.top));
      const highestBottom = Math.min(...boxes.map((box) => box.bottom));
      if (lowestTop >= highestBottom) found.push((row as HTMLElement).innerText.replace(/\s+/g, ' ').trim());
    }
    return found;
  }, selector);
}

/** The sidebar's counts (pills of digits) that are not shown whole, each as "text: shown width of needed width". */
export function cutCounts(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const found: string[] = [];
    const range = document.createRange();
    for (const pill of document.querySelectorAll<HTMLElement>('aside span')) {
      if (!/^\d+$/.test(pill.textContent ?? '') || pill.children.length > 0) continue;
      range.selectNodeContents(pill);
      const text = range.getBoundingClientRect();
      const box = pill.getBoundingClientRect();
      if (text.width > box.width + 0.5 || text.left < box.left - 0.5 || text.right > box.right + 0.5) {
        found.push(`${pill.textContent}: ${box.width} of ${text.width}`);
      }
    }
    return found;
  });
}
