import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { framesDrawn, startHarness } from './harness';
import type { Harness } from './harness';

// Token values as the browser resolves them, light then dark.
const TOKENS: Record<string, [string, string]> = {
  '--bg-primary': ['rgb(255, 255, 255)', 'rgb(28, 28, 30)'],
  '--bg-secondary': ['rgb(245, 245, 245)', 'rgb(44, 44, 46)'],
  '--bg-sidebar': ['rgb(240, 240, 240)', 'rgb(37, 37, 37)'],
  '--text-primary': ['rgb(51, 51, 51)', 'rgb(255, 255, 255)'],
  '--text-secondary': ['rgb(102, 102, 102)', 'rgb(142, 142, 147)'],
  '--accent': ['rgb(0, 122, 255)', 'rgb(10, 132, 255)'],
  '--danger': ['rgb(255, 59, 48)', 'rgb(255, 69, 58)'],
  '--success': ['rgb(52, 199, 89)', 'rgb(48, 209, 88)'],
  '--border': ['rgb(229, 229, 229)', 'rgb(56, 56, 58)'],
  '--hover': ['rgba(0, 122, 255, 0.1)', 'rgba(10, 132, 255, 0.2)'],
};
const LIGHT = Object.fromEntries(Object.entries(TOKENS).map(([k, v]) => [k, v[0]]));
const DARK = Object.fromEntries(Object.entries(TOKENS).map(([k, v]) => [k, v[1]]));

let harness: Harness;
beforeAll(async () => {
  harness = await startHarness();
});
afterAll(async () => {
  await harness?.close();
});

describe('stylesheet', () => {
  it('switches every colour token with the class dark and back', async () => {
    const { page } = await harness.openPage();
    const read = () =>
      page.evaluate((names) => {
        const probe = document.body.appendChild(document.createElement('i'));
        const values = names.map((name) => {
          probe.style.color = `var(${name})`;
          return [name, getComputedStyle(probe).color];
        });
        probe.remove();
        return Object.fromEntries(values);
      }, Object.keys(TOKENS));
    const body = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);

    expect(await read()).toEqual(LIGHT);
    expect(await body()).toBe('rgb(255, 255, 255)');
    await page.evaluate(() => document.documentElement.classList.add('dark'));
    expect(await read()).toEqual(DARK);
    expect(await body()).toBe('rgb(28, 28, 30)');
    await page.evaluate(() => document.documentElement.classList.remove('dark'));
    expect(await read()).toEqual(LIGHT);
  });

  it('has the engine draw drop-downs in the appearance of the class dark', async () => {
    const { page } = await harness.openPage();
    const look = () =>
      page.evaluate(() => {
        const select = document.body.appendChild(document.createElement('select'));
        select.className = 'bg-bg-primary text-text-primary';
        select.append(new Option('Custom Order'));
        const style = getComputedStyle(select);
        const seen = [style.colorScheme, style.backgroundColor, style.color];
        select.remove();
        return seen;
      });
    expect(await look()).toEqual(['light', 'rgb(255, 255, 255)', 'rgb(51, 51, 51)']);
    await page.evaluate(() => document.documentElement.classList.add('dark'));
    expect(await look()).toEqual(['dark', 'rgb(28, 28, 30)', 'rgb(255, 255, 255)']);
  });

  it('keeps the page from scrolling as a whole and shows selections white on accent', async () => {
    const { page } = await harness.openPage();
    await page.evaluate(() => {
      const tall = document.createElement('div');
      tall.id = 'tall';
      tall.style.height = '5000px';
      tall.textContent = 'selected text';
      document.body.append(tall);
    });
    await page.mouse.move(300, 300);
    await page.mouse.wheel(0, 1000);
    await framesDrawn(page);
    const probe = await page.evaluate(() => {
      const tall = document.getElementById('tall')!;
      const selection = getComputedStyle(tall, '::selection');
      return {
        overflow: getComputedStyle(document.body).overflow,
        scrolled: window.scrollY,
        selection: [selection.backgroundColor, selection.color],
        boxSizing: getComputedStyle(tall).boxSizing,
      };
    });
    expect(probe).toEqual({
      overflow: 'hidden',
      scrolled: 0,
      selection: ['rgb(0, 122, 255)', 'rgb(255, 255, 255)'],
      boxSizing: 'border-box',
    });
  });
});

describe('frameless windows', () => {
  // Their window manager draws them no frame, so the page draws the edge.
  it.each([
    ['#/tray', 'light', 'rgba(0, 0, 0, 0.28)'],
    ['#/tray', 'dark', 'rgba(255, 255, 255, 0.3)'],
    ['#/quick-add', 'light', 'rgba(0, 0, 0, 0.28)'],
    ['#/quick-add', 'dark', 'rgba(255, 255, 255, 0.3)'],
  ] as const)('%s has a visible edge on every side in the %s theme', async (route, colorScheme, edge) => {
    const win = await harness.openPage({ route, colorScheme });
    const { page } = win;
    await page.locator('[data-view]').waitFor();
    await expect
      .poll(() => page.evaluate(() => document.documentElement.classList.contains('dark')))
      .toBe(colorScheme === 'dark');
    const look = await page.evaluate(() => {
      const view = document.querySelector('[data-view]')!;
      const style = getComputedStyle(view);
      const box = view.getBoundingClientRect();
      return {
        sides: [style.borderTopWidth, style.borderRightWidth, style.borderBottomWidth, style.borderLeftWidth],
        colours: [...new Set([style.borderTopColor, style.borderRightColor, style.borderBottomColor, style.borderLeftColor])],
        shade: style.boxShadow,
        fills: box.width === innerWidth && box.height === innerHeight,
      };
    });
    expect(look).toMatchObject({ sides: ['1px', '1px', '1px', '1px'], colours: [edge], fills: true });
    expect(look.shade).toContain('inset');
    await framesDrawn(page);
    await win.screenshot(`edge-${route.slice(2)}-${colorScheme}`);
  });
});
