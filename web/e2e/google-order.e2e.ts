// The main window meets Google's data as a real account gives it: a page of
// tasks in no particular order, and sub-tasks whose parent is not in the list.
import { describe, expect, it } from 'vitest';

import {
  browserAndEmulator,
  due,
  eventually,
  handleOf,
  heldTasks,
  listRow,
  openMainWindow,
  paneTitles,
  pointerDrag,
  taskRow,
  windowPerTest,
} from './main-window-support';
import { openEmulatorWindow, signedInRecord, WINDOW_SIZES } from './signed-in-window';

import type { Page } from 'playwright-core';

const WORK = [
  { id: 'A', title: 'Alpha' },
  { id: 'A1', title: 'Alpha one', parent: 'A' },
  { id: 'A2', title: 'Alpha two', parent: 'A' },
  { id: 'B', title: 'Bravo' },
  { id: 'C', title: 'Charlie' },
];
const seed = (work: object[]) => ({ taskLists: [{ id: 'work', title: 'Work', tasks: work }, { id: 'home', title: 'Home', tasks: [] }] });

const stand = browserAndEmulator();
const held = windowPerTest(() => stand.emulator, seed(WORK));

/** The titles of the pane's rows, sub-tasks included, top to bottom. */
const rowTitles = (page: Page) =>
  page.locator('section [data-task-id] [role="checkbox"]').evaluateAll((boxes) => boxes.map((box) => box.getAttribute('aria-label')));

const byPosition = (a: { id: string; position?: string }, b: { id: string; position?: string }) =>
  (a.position ?? '').localeCompare(b.position ?? '') || a.id.localeCompare(b.id);

/** Google's order of the work list: the top-level tasks by position, each followed by its sub-tasks, as titles. */
async function googleOrder(): Promise<string[]> {
  const tasks = ((await heldTasks(stand.emulator, 'work')) as ({ position?: string } & Awaited<ReturnType<typeof heldTasks>>[number])[]).sort(byPosition);
  return tasks.filter((task) => !task.parent).flatMap((task) => [
    task.title,
    ...tasks.filter((sub) => sub.parent === task.id).map((sub) => sub.title),
  ]);
}

describe('Google\'s data in the main window', () => {
  it('shows the tasks in Google\'s order when its answer lists them in reverse, and keeps that order on every edit', async () => {
    await stand.emulator.control('PUT', 'config', { pageOrder: 'reversed' });
    const { page } = (held.win = await openMainWindow(stand.harness, stand.emulator));
    await listRow(page, 'Work').click();
    await taskRow(page, 'Charlie').waitFor();
    expect(await rowTitles(page)).toEqual(['Alpha', 'Alpha one', 'Alpha two', 'Bravo', 'Charlie']);
    expect(await rowTitles(page)).toEqual(await googleOrder());

    /** Waits until Google holds what the pane shows, once nothing is on its way. */
    const showsGoogleOrder = async (expected: string[]) => {
      expect(await eventually(googleOrder, (order) => order.join() === expected.join())).toEqual(expected);
      await page.waitForLoadState('networkidle');
      expect(await rowTitles(page)).toEqual(expected);
    };
    // Dragged down onto Bravo, Alpha follows Bravo.
    await pointerDrag(page, handleOf(page, 'Alpha'), taskRow(page, 'Bravo'));
    await showsGoogleOrder(['Bravo', 'Alpha', 'Alpha one', 'Alpha two', 'Charlie']);

    // A new sub-task follows the last one; a new task stands where Google put it.
    await taskRow(page, 'Alpha').first().click();
    await page.getByPlaceholder('Add subtask (Enter to save)').fill('Alpha three');
    await page.getByPlaceholder('Add subtask (Enter to save)').press('Enter');
    await taskRow(page, 'Alpha three').waitFor();
    await page.getByPlaceholder('New task').fill('Delta');
    await page.getByPlaceholder('New task').press('Enter');
    await taskRow(page, 'Delta').waitFor();
    await showsGoogleOrder(['Delta', 'Bravo', 'Alpha', 'Alpha one', 'Alpha two', 'Alpha three', 'Charlie']);
    expect(
      await page.locator('[data-subtask-id]').evaluateAll((rows) => rows.map((row) => row.textContent?.replace(/[⋮✓✕]/g, '').trim())),
    ).toEqual(['Alpha one', 'Alpha two', 'Alpha three']);
  });

  it('shows a sub-task whose parent is not in the list as a top-level task, counted once everywhere', async () => {
    // Its parent was cleared on another device.
    await stand.emulator.reset(seed([...WORK, { id: 'L', title: 'Lost sub-task', parent: 'cleared', due: due(0) }]));
    const { page } = (held.win = await openMainWindow(stand.harness, stand.emulator));
    const filterRow = (name: string) => page.locator('aside').first().getByRole('button', { name: new RegExp(`^${name}\\s*\\d+$`) });
    // Alpha, its two sub-tasks, Bravo, Charlie and the lost sub-task are open.
    await expect.poll(() => listRow(page, 'Work').textContent()).toBe('Work6');
    expect([await filterRow('Today').textContent(), await filterRow('All').textContent()]).toEqual(['Today1', 'All4']);

    await filterRow('Today').click();
    expect(await paneTitles(page)).toEqual(['Lost sub-task']);
    await page.getByPlaceholder('Search').fill('lost');
    await page.getByRole('heading', { name: 'Search: "lost"' }).waitFor();
    expect(await paneTitles(page)).toEqual(['Lost sub-task']);
    await page.getByPlaceholder('Search').fill('');

    await listRow(page, 'Work').click();
    await taskRow(page, 'Lost sub-task').waitFor();
    // A top-level row of custom order, with its own drag handle; the detail panel opens on it.
    await handleOf(page, 'Lost sub-task').waitFor();
    await taskRow(page, 'Lost sub-task').click();
    await expect.poll(() => page.locator('input[name="title"]').inputValue()).toBe('Lost sub-task');

    const tray = await openEmulatorWindow(stand.harness, stand.emulator, {
      route: '#/tray',
      auth: await signedInRecord(stand.emulator),
      viewport: WINDOW_SIZES.tray,
    });
    try {
      await tray.page.getByRole('button', { name: 'Lost sub-task' }).waitFor();
      expect(tray.errors).toEqual([]);
    } finally {
      await tray.close();
    }
  });
});
