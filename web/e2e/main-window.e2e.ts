// The signed-in main window against the emulator: every edit is checked
// against what the emulated Google Tasks then holds.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';

import { startTestEmulator } from '../src/testing/emulator';
import { framesDrawn, startHarness } from './harness';
import {
  center,
  due,
  eventually,
  handleOf,
  heldTasks,
  listRow,
  localDate,
  openMainWindow as openSignedIn,
  paneTitles,
  pickUp,
  pointerDrag,
  selectionShown,
  sidebarListTitles,
  taskRow,
} from './main-window-support';
import { expectDevelopmentPolicyAllowsEmulator } from './paths';

import type { Locator, Page } from 'playwright-core';
import type { TestEmulator } from '../src/testing/emulator';
import type { Harness, OpenedPage } from './harness';

let harness: Harness;
let emulator: TestEmulator;

beforeAll(async () => {
  expectDevelopmentPolicyAllowsEmulator();
  [harness, emulator] = await Promise.all([startHarness(), startTestEmulator()]);
});
afterAll(async () => {
  await Promise.all([harness?.close(), emulator?.close()]);
});

const SEED = {
  taskLists: [
    {
      id: 'work',
      title: 'Work',
      tasks: [
        { id: 'A', title: 'Alpha', due: due(3) },
        { id: 'B', title: 'Bravo', notes: 'second task' },
        { id: 'C', title: 'Charlie', due: due(1) },
        { id: 'D', title: 'Delta' },
      ],
    },
    { id: 'home', title: 'Home', tasks: [{ id: 'H', title: 'Water plants', due: due(0) }] },
    { id: 'errands', title: 'Errands', tasks: [] },
  ],
};

// How long the second click of a double click on a task's circle is given to
// complete the task that slid under it, which it must not. The completion
// would be a request to the emulator and its answer; no later event of the
// page marks that none was made, so this is a fixed span, started once the
// page has taken the clicks. On a busy machine it proves less; it never fails
// a page that is right.
const SECOND_CLICK_WINDOW_MS = 500;

const held = (listId: string) => heldTasks(emulator, listId);
const titles = async (listId: string) => (await held(listId)).map((task) => task.title);
const openMainWindow = (colorScheme: 'light' | 'dark' = 'light', viewport?: { width: number; height: number }) =>
  openSignedIn(harness, emulator, { colorScheme, viewport });

let win: OpenedPage | undefined;
beforeEach(async () => {
  await emulator.reset(SEED);
});
afterEach(async () => {
  const errors = win?.errors ?? [];
  // The windows of one run share local storage, and a page reads the task and
  // list orders from it as it starts; the next test starts from the defaults.
  await win?.page.evaluate(() => localStorage.clear());
  await win?.close();
  win = undefined;
  expect(errors).toEqual([]);
});

// The development build must admit the emulator's origin in its page policy;
// until the build's policy step provides that, these roads cannot run.
describe('main window', () => {
  it('selects a list, adds a task to its top and completes it', async () => {
    const { page } = (win = await openMainWindow());
    await listRow(page, 'Work').click();
    await page.getByRole('heading', { name: 'Work' }).waitFor();
    await page.getByPlaceholder('New task').fill('  Echo  ');
    await page.getByPlaceholder('New task').press('Enter');
    await taskRow(page, 'Echo').waitFor();
    expect(await paneTitles(page)).toEqual(['Echo', 'Alpha', 'Bravo', 'Charlie', 'Delta']);
    expect((await titles('work'))[0]).toBe('Echo');

    await taskRow(page, 'Echo').getByRole('checkbox').click();
    await taskRow(page, 'Echo').waitFor({ state: 'detached' });
    const echo = (await held('work')).find((task) => task.title === 'Echo');
    expect(echo?.status).toBe('completed');
    expect(await listRow(page, 'Work').textContent()).toBe('Work4');
  });

  it('edits title, notes and due date in the detail panel', async () => {
    const { page } = (win = await openMainWindow());
    await listRow(page, 'Work').click();
    await taskRow(page, 'Bravo').click();
    const title = page.locator('input[name="title"]');
    await title.fill('Bravo two');
    await page.getByPlaceholder('Add description').fill('edited notes');
    await eventually(() => held('work'), (tasks) => tasks[1]?.notes === 'edited notes');
    const bravo = (await held('work')).find((task) => task.id === 'B');
    expect(bravo).toMatchObject({ title: 'Bravo two', notes: 'edited notes' });

    await page.locator('#due-date-input').fill(localDate(0));
    await page.locator('#due-date-input').press('Enter');
    await eventually(() => held('work'), (tasks) => tasks[1]?.due === due(0));
    await expect.poll(() => taskRow(page, 'Bravo two').getByTestId('due-tag').textContent()).toBe('Today');

    await page.getByRole('button', { name: '✕', exact: true }).click();
    const cleared = await eventually(() => held('work'), (tasks) => tasks[1]?.due === undefined);
    expect(cleared[1].due).toBeUndefined();
    await expect.poll(() => taskRow(page, 'Bravo two').getByTestId('due-tag').count()).toBe(0);
  });

  it('reorders tasks by dragging the handle, as Google then orders them', async () => {
    const { page } = (win = await openMainWindow());
    await listRow(page, 'Work').click();
    await taskRow(page, 'Delta').waitFor();
    await pointerDrag(page, handleOf(page, 'Alpha'), taskRow(page, 'Charlie'));
    const order = await eventually(() => titles('work'), (t) => t[0] === 'Bravo');
    expect(order).toEqual(['Bravo', 'Charlie', 'Alpha', 'Delta']);
    expect(await paneTitles(page)).toEqual(order);
    expect(await selectionShown(page)).toBe(0);
  });

  it('selects a task on a plain click of its handle', async () => {
    const { page } = (win = await openMainWindow());
    await listRow(page, 'Work').click();
    await handleOf(page, 'Bravo').click();
    await expect.poll(() => page.locator('input[name="title"]').inputValue()).toBe('Bravo');
    expect(await taskRow(page, 'Bravo').getAttribute('data-selected')).toBe('true');
    expect(await titles('work')).toEqual(['Alpha', 'Bravo', 'Charlie', 'Delta']);
  });

  it.each([
    ['Space', 'Space'],
    ['Enter', 'Enter'],
  ])('reorders with the keyboard, picking up with %s and dropping with %s, without selecting', async (pickUpKey, dropKey) => {
    const { page } = (win = await openMainWindow());
    await listRow(page, 'Work').click();
    await pickUp(page, handleOf(page, 'Alpha'), pickUpKey);
    await page.keyboard.press('ArrowDown');
    // Bravo moves up into Alpha's place once Alpha is over it.
    await expect.poll(() => taskRow(page, 'Bravo').evaluate((row) => row.style.transform)).toMatch(/translate/);
    await page.keyboard.press(dropKey);
    const order = await eventually(() => titles('work'), (t) => t[0] === 'Bravo');
    expect(order).toEqual(['Bravo', 'Alpha', 'Charlie', 'Delta']);
    await expect.poll(() => paneTitles(page)).toEqual(order);
    expect(await selectionShown(page)).toBe(0);
  });

  it.each([
    ['Custom', ['Work', 'Home', 'Errands']],
    ['A-Z', ['Errands', 'Home', 'Work']],
  ])('moves a task to another list with the pointer in the list order %s', async (order, shown) => {
    const { page } = (win = await openMainWindow());
    if (order !== 'Custom') {
      await page.getByRole('button', { name: 'Sort By: Custom' }).click();
      await page.getByRole('menuitemradio', { name: order }).click();
    }
    await expect.poll(async () => (await sidebarListTitles(page)).map((row) => row.replace(/\d+$/, ''))).toEqual(shown);
    await listRow(page, 'Work').click();
    await pointerDrag(page, handleOf(page, 'Charlie'), listRow(page, 'Home'));
    await page.getByRole('heading', { name: 'Home' }).waitFor();
    expect(await eventually(() => titles('home'), (t) => t.length === 2)).toEqual(['Charlie', 'Water plants']);
    expect(await eventually(() => titles('work'), (t) => t.length === 3)).toEqual(['Alpha', 'Bravo', 'Delta']);
    await expect.poll(() => page.locator('input[name="title"]').inputValue()).toBe('Charlie');
  });

  it('moves a task to another list with the keyboard', async () => {
    const { page } = (win = await openMainWindow());
    await listRow(page, 'Work').click();
    await pickUp(page, handleOf(page, 'Bravo'), 'Space');
    // Each key waits for the row under the task to change, so that the next
    // one moves on from where the drag really is.
    const rowUnder = page.locator('aside [data-look="dropTarget"]');
    await page.keyboard.press('ArrowLeft');
    await rowUnder.waitFor();
    for (let i = 0; i < 3 && !(await rowUnder.textContent())?.startsWith('Errands'); i += 1) {
      const before = await rowUnder.textContent();
      await page.keyboard.press('ArrowDown');
      await expect.poll(() => rowUnder.textContent()).not.toBe(before);
    }
    expect(await listRow(page, 'Errands').getAttribute('data-look')).toBe('dropTarget');
    await page.keyboard.press('Space');
    expect(await eventually(() => titles('errands'), (t) => t.length === 1)).toEqual(['Bravo']);
    expect(await eventually(() => titles('work'), (t) => t.length === 3)).toEqual(['Alpha', 'Charlie', 'Delta']);
  });

  it.each([
    ['onto another list reorders the sidebar only', 'Work', (page: Page) => listRow(page, 'Errands'),
      ['Home1', 'Errands0', 'Work4']],
    ['onto a task changes nothing', 'Errands', (page: Page) => taskRow(page, 'Alpha'),
      ['Work4', 'Home1', 'Errands0']],
  ])('a list dropped %s, and Google\'s order stays', async (_name, dragged, target, expected) => {
    const { page } = (win = await openMainWindow());
    await taskRow(page, 'Alpha').waitFor();
    await pointerDrag(page, listRow(page, dragged), target(page));
    await expect.poll(() => sidebarListTitles(page)).toEqual(expected);
    expect(await selectionShown(page)).toBe(0);
    expect(await page.getByRole('heading', { level: 1 }).textContent()).toBe('Work');
    const { accessToken } = await emulator.signIn();
    const lists = await fetch(`${emulator.tasksApiUrl}/users/@me/lists`, {
      headers: { Authorization: `Bearer ${accessToken}` },
    }).then((r) => r.json() as Promise<{ items: { title: string }[] }>);
    expect(lists.items.map((list) => list.title)).toEqual(['Work', 'Home', 'Errands']);
    expect(await titles('work')).toEqual(['Alpha', 'Bravo', 'Charlie', 'Delta']);
  });

  it('searches every list and switches the task order', async () => {
    const { page } = (win = await openMainWindow());
    await page.getByPlaceholder('Search').fill('a');
    await page.getByRole('heading', { name: 'Search: "a"' }).waitFor();
    expect((await paneTitles(page)).sort()).toEqual(['Alpha', 'Bravo', 'Charlie', 'Delta', 'Water plants']);
    await page.getByPlaceholder('Search').fill('second');
    await expect.poll(() => paneTitles(page)).toEqual(['Bravo']);
    await page.getByRole('button', { name: '✕', exact: true }).click();
    await expect.poll(() => page.getByRole('heading', { level: 1 }).textContent()).not.toContain('Search');

    await listRow(page, 'Work').click();
    await page.getByRole('combobox').selectOption('date');
    await expect.poll(() => paneTitles(page)).toEqual(['Charlie', 'Alpha', 'Bravo', 'Delta']);
    expect(await handleOf(page, 'Alpha').count()).toBe(0);
    expect(await page.evaluate(() => localStorage.getItem('sortMode'))).toBe('date');
    await page.getByRole('combobox').selectOption('custom');
    await expect.poll(() => paneTitles(page)).toEqual(['Alpha', 'Bravo', 'Charlie', 'Delta']);
  });

  it.each(['light', 'dark'] as const)('draws the main window in the %s appearance', async (scheme) => {
    const opened = (win = await openMainWindow(scheme));
    const { page } = opened;
    await listRow(page, 'Work').click();
    await taskRow(page, 'Bravo').click();
    await page.getByPlaceholder('Add description').waitFor();
    await page.waitForFunction((dark) => document.documentElement.classList.contains('dark') === dark, scheme === 'dark');
    await opened.screenshot(`main-window-${scheme}`);
  });

  it('changes only the task under the first click of a double click on its circle', async () => {
    const { page } = (win = await openMainWindow());
    await listRow(page, 'Work').click();
    // Alpha's row leaves the open rows once Google has answered the first
    // click, and Bravo's circle slides up under the pointer before the second
    // click of the double click lands.
    const { x, y } = await center(taskRow(page, 'Alpha').getByRole('checkbox'));
    await page.mouse.click(x, y);
    await taskRow(page, 'Alpha').waitFor({ state: 'detached' });
    await page.mouse.down({ clickCount: 2 });
    await page.mouse.up({ clickCount: 2 });
    // Bravo's circle changes nothing on the page until Google has answered,
    // so nothing the page does marks that it left the second click alone.
    await framesDrawn(page);
    await page.waitForTimeout(SECOND_CLICK_WINDOW_MS);
    const statuses = async () => Object.fromEntries((await held('work')).map((task) => [task.title, task.status]));
    expect(await eventually(statuses, (s) => s.Alpha === 'completed')).toEqual({
      Alpha: 'completed',
      Bravo: 'needsAction',
      Charlie: 'needsAction',
      Delta: 'needsAction',
    });
    expect(await paneTitles(page)).toEqual(['Bravo', 'Charlie', 'Delta']);
    expect(await selectionShown(page)).toBe(0);
  });

  it('keeps the detail panel and its close button on screen at the smallest window size', async () => {
    const opened = (win = await openMainWindow('light', { width: 900, height: 600 }));
    const { page } = opened;
    await listRow(page, 'Work').click();
    await taskRow(page, 'Bravo').click();
    const close = page.getByRole('button', { name: '›' });
    await close.waitFor();
    await opened.screenshot('main-window-smallest-detail');
    const inWindow = async (locator: Locator) => {
      const box = (await locator.boundingBox())!;
      return box.x >= 0 && box.y >= 0 && box.x + box.width <= 900 && box.y + box.height <= 600;
    };
    expect(await inWindow(close)).toBe(true);
    for (const field of [page.locator('input[name="title"]'), page.getByPlaceholder('Add description'), page.locator('aside').last().locator('select')]) {
      expect(await inWindow(field)).toBe(true);
    }
    // The pane beside the panel still shows its rows and its menu.
    expect(await inWindow(page.getByRole('heading', { name: 'Work' }))).toBe(true);
    expect(await inWindow(taskRow(page, 'Delta').getByRole('checkbox'))).toBe(true);
    // The lowest field scrolls into view inside the panel.
    const remove = page.getByRole('button', { name: 'Delete', exact: true });
    await remove.scrollIntoViewIfNeeded();
    expect(await inWindow(remove)).toBe(true);
    await close.click();
    await page.locator('input[name="title"]').waitFor({ state: 'detached' });
  });
});
