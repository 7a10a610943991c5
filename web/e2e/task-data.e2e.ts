// The main window's data against the emulator: what the window shows is what
// Google holds, after moves between lists, list deletions, sub-task edits and
// full syncs, and nothing of a task is lost on the way.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';

import { startTestEmulator } from '../src/testing/emulator';
import { startHarness } from './harness';
import {
  due,
  eventually,
  handleOf,
  heldTasks,
  listRow,
  openMainWindow,
  panelTitle,
  paneTitles,
  pointerDrag,
  signedInAuth,
  taskRow,
} from './main-window-support';
import { expectDevelopmentPolicyAllowsEmulator } from './paths';

import type { Page } from 'playwright-core';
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
        { id: 'P', title: 'Pack', notes: 'for the trip', due: due(2) },
        { id: 'P1', title: 'Passport', notes: 'still valid?', due: due(1), status: 'completed' as const, parent: 'P' },
        { id: 'P2', title: 'Tickets', parent: 'P' },
        { id: 'O', title: 'Other' },
      ],
    },
    { id: 'home', title: 'Home', tasks: [{ id: 'H', title: 'Water plants' }] },
  ],
};

const held = (listId: string) => heldTasks(emulator, listId);
const fields = async (listId: string) =>
  (await held(listId)).map(({ title, notes, due: dueText, status, parent }) => ({ title, notes, due: dueText, status, parent }));
/** The detail panel's sub-tasks as [title, completed]. */
const panelSubtasks = (page: Page) =>
  page
    .locator('[data-subtask-id]')
    .evaluateAll((rows) => rows.map((row) => [row.textContent?.replace(/[⋮✓✕]/g, '').trim(), row.querySelector('[aria-checked="true"]') !== null]));

/** Moves the page on to its next five-minute sync and waits until that sync has ended. */
async function syncNow(page: Page) {
  const listReads = async () =>
    (await emulator.requests()).filter((r) => r.method === 'GET' && r.path.endsWith('/users/@me/lists')).length;
  const before = await listReads();
  await page.clock.fastForward(300_000);
  // The timers have moved on; the page's date goes back to the real one, so that a
  // run late in the evening does not carry the page into tomorrow while the due
  // dates of the seed name today.
  await page.clock.setSystemTime(new Date());
  await expect.poll(listReads).toBeGreaterThan(before);
  await page.getByText('Syncing...').waitFor({ state: 'detached' });
  await page.waitForLoadState('networkidle');
}

let win: OpenedPage | undefined;
beforeEach(async () => {
  await emulator.reset(SEED);
});
afterEach(async () => {
  const errors = win?.errors ?? [];
  await win?.page.evaluate(() => localStorage.clear());
  await win?.close();
  win = undefined;
  expect(errors).toEqual([]);
});

describe('task data in the main window', () => {
  // What the native cache holds from an earlier sync of another window.
  const CACHE = {
    taskLists: [
      { id: 'work', title: 'Work' },
      { id: 'home', title: 'Home' },
    ],
    tasks: { work: [{ id: 'C1', title: 'Cached task', status: 'needsAction', due: due(0) }], home: [] },
    lastSync: 1_700_000_000_000,
  };

  it.each([
    ['never answers', { path: '/tasks/v1/', delayMs: 60_000, times: 20 }, 'log: [App] Starting syncAll...'],
    ['fails', { path: '/tasks/v1/', status: 500, times: 40 }, 'error: Failed to sync: Injected fault 500'],
  ])('a window whose first sync %s shows the cached lists and tasks', async (_case, fault, line) => {
    await emulator.addFaults(fault);
    const { accessToken, refreshToken } = await emulator.signIn();
    win = await harness.openPage({ emulatorUrl: emulator.url, auth: signedInAuth(accessToken, refreshToken), cache: CACHE });
    const { page } = win;
    await expect.poll(() => win?.console.some((text) => text.startsWith(line))).toBe(true);
    await expect.poll(() => listRow(page, 'Work').textContent()).toBe('Work1');
    expect(await listRow(page, 'Home').textContent()).toBe('Home0');
    await page.getByRole('heading', { name: 'Work' }).waitFor();
    await taskRow(page, 'Cached task').waitFor();
    expect(await page.getByText('No tasks yet').count()).toBe(0);
  });

  it('sub-tasks show in the order Google keeps after a reorder, an add and a full sync', async () => {
    await emulator.reset({
      taskLists: [
        {
          id: 'work',
          title: 'Work',
          tasks: [
            { id: 'P', title: 'Plan' },
            ...['One', 'Two', 'Three'].map((title) => ({ id: title, title, parent: 'P' })),
          ],
        },
      ],
    });
    const { page } = (win = await openMainWindow(harness, emulator, { fakeClock: true }));
    const googleOrder = async () => (await held('work')).filter((task) => task.parent === 'P').map((task) => task.id);
    const panelOrder = () => page.locator('[data-subtask-id]').evaluateAll((rows) => rows.map((row) => row.getAttribute('data-subtask-id')));
    const paneOrder = () => page.locator('section [data-task-id]').evaluateAll((rows) => rows.map((row) => row.getAttribute('data-task-id')));
    /** Waits until Google's order is `expected`, then until nothing is on its way, and compares the screen with it. */
    const showsGoogleOrder = async (expected: string[]) => {
      expect(await eventually(googleOrder, (order) => order.join() === expected.join())).toEqual(expected);
      await page.waitForLoadState('networkidle');
      expect(await panelOrder()).toEqual(expected);
      expect((await paneOrder()).slice(1)).toEqual(expected);
    };
    await listRow(page, 'Work').click();
    await taskRow(page, 'Plan').click();
    await expect.poll(panelOrder).toEqual(['One', 'Two', 'Three']);

    await pointerDrag(page, page.locator('[data-subtask-id="Three"]').getByRole('button', { name: '⋮⋮ Three' }), page.locator('[data-subtask-id="One"]'));
    await showsGoogleOrder(['Three', 'One', 'Two']);

    await page.getByPlaceholder('Add subtask (Enter to save)').fill('Four');
    await page.getByPlaceholder('Add subtask (Enter to save)').press('Enter');
    await expect.poll(async () => (await panelOrder()).length).toBe(4);
    const four = (await googleOrder()).find((id) => !['One', 'Two', 'Three'].includes(id)) ?? 'none';
    await showsGoogleOrder(['Three', 'One', 'Two', four]);

    await syncNow(page);
    await showsGoogleOrder(['Three', 'One', 'Two', four]);
  });

  it('a full sync keeps the filter, the search, the selected list and the selected task', async () => {
    const { page } = (win = await openMainWindow(harness, emulator, { fakeClock: true }));
    const filterRow = (name: string) => page.locator('aside').first().getByRole('button', { name: new RegExp(`^${name}\\s*\\d+$`) });
    const heading = () => page.getByRole('heading', { level: 1 }).textContent();
    await filterRow('After tomorrow').click();
    await page.getByPlaceholder('Search').fill('pack');
    await syncNow(page);
    expect([await heading(), await paneTitles(page)]).toEqual(['Search: "pack"', ['Pack']]);
    await page.getByRole('button', { name: '✕', exact: true }).click();
    expect([await heading(), await paneTitles(page)]).toEqual(['After tomorrow', ['Pack']]);

    await listRow(page, 'Home').click();
    await taskRow(page, 'Water plants').click();
    await syncNow(page);
    expect(await heading()).toBe('Home');
    expect(await panelTitle(page).inputValue()).toBe('Water plants');

    // Another client deletes the shown list: the window moves to a list that exists.
    const { accessToken } = await emulator.signIn();
    await fetch(`${emulator.tasksApiUrl}/users/@me/lists/home`, { method: 'DELETE', headers: { Authorization: `Bearer ${accessToken}` } });
    await syncNow(page);
    expect(await heading()).toBe('Work');
    expect(await listRow(page, 'Home').count()).toBe(0);
    expect(await panelTitle(page).count()).toBe(0);
  });

  it('a deleted list takes its tasks out of every view and count at once', async () => {
    await emulator.reset({
      taskLists: [
        { id: 'work', title: 'Work', tasks: [{ id: 'W', title: 'Write report', due: due(0) }] },
        { id: 'home', title: 'Home', tasks: [{ id: 'H', title: 'Water plants', due: due(0) }, { id: 'H2', title: 'Wash car' }] },
      ],
    });
    const { page } = (win = await openMainWindow(harness, emulator));
    const filterRow = (name: string) => page.locator('aside').first().getByRole('button', { name: new RegExp(`^${name}\\s*\\d+$`) });
    await expect.poll(() => filterRow('All').textContent()).toBe('All3');
    await listRow(page, 'Home').click();
    await taskRow(page, 'Water plants').click();
    await page.getByRole('button', { name: '⋮', exact: true }).click();
    await page.getByRole('menuitem', { name: /Delete/ }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();

    await page.getByRole('heading', { name: 'Today' }).waitFor();
    expect(await listRow(page, 'Home').count()).toBe(0);
    expect([await filterRow('Today').textContent(), await filterRow('All').textContent()]).toEqual(['Today1', 'All1']);
    expect(await paneTitles(page)).toEqual(['Write report']);
    expect(await panelTitle(page).count()).toBe(0);
    await page.getByPlaceholder('Search').fill('wa');
    await page.getByRole('heading', { name: 'Search: "wa"' }).waitFor();
    expect(await paneTitles(page)).toEqual([]);
    expect(await page.getByPlaceholder('New task').count()).toBe(0);
    expect((await emulator.control('GET', 'state')) as { taskLists: { id: string }[] }).toMatchObject({ taskLists: [{ id: 'work' }] });
  });

  it.each([
    ['keeps them out when Google deletes it', undefined, ['Other'], 'Work1'],
    ['brings them all back in their places when Google refuses', 403, ['Pack', 'Passport', 'Tickets', 'Other'], 'Work3'],
  ])('a deleted task takes its sub-tasks out of the list and its count at once, and %s', async (_case, status, kept, count) => {
    // The delete is held back a while, so that the window shows what it does before Google answers.
    await emulator.addFaults({ method: 'DELETE', path: '/tasks/v1/lists/work/tasks/P', delayMs: 3000, status });
    const { page } = (win = await openMainWindow(harness, emulator));
    const paneOrder = () => page.locator('section [data-task-id]').evaluateAll((rows) => rows.map((row) => row.getAttribute('data-task-id')));
    await listRow(page, 'Work').click();
    await taskRow(page, 'Tickets').waitFor();
    const before = await paneOrder();
    expect(await listRow(page, 'Work').textContent()).toBe('Work3');
    await taskRow(page, 'Pack').click();
    await panelTitle(page).waitFor();
    await page.locator('aside').last().getByRole('button', { name: 'Delete', exact: true }).click();

    // Pack and its open sub-task Tickets were two of the three open tasks.
    await expect.poll(() => listRow(page, 'Work').textContent()).toBe('Work1');
    expect(await paneOrder()).toEqual(['O']);
    expect((await held('work')).map((task) => task.title)).toContain('Pack');
    const answered = async () =>
      (await emulator.requests()).some((r) => r.method === 'DELETE' && r.path.endsWith('/tasks/P') && r.status !== undefined);
    expect(await eventually(answered, Boolean)).toBe(true);
    expect((await held('work')).map((task) => task.title)).toEqual(kept);
    if (status) {
      await expect.poll(() => page.getByRole('alert').textContent()).toBe('Failed to delete task');
      // Every row is back in its place.
      expect(await paneOrder()).toEqual(before);
    } else {
      expect(await paneOrder()).toEqual(['O']);
    }
    expect(await listRow(page, 'Work').textContent()).toBe(count);
    expect(await panelTitle(page).count()).toBe(0);
  });

  it('an edit that Google refuses is undone and says so', async () => {
    const { page } = (win = await openMainWindow(harness, emulator));
    await listRow(page, 'Work').click();
    await taskRow(page, 'Other').click();
    // Another client deletes the task before this window hears of it.
    const { accessToken } = await emulator.signIn();
    await fetch(`${emulator.tasksApiUrl}/lists/work/tasks/O`, { method: 'DELETE', headers: { Authorization: `Bearer ${accessToken}` } });
    await page.locator('#due-date-input').fill('2030-01-02');
    await page.locator('#due-date-input').press('Enter');
    const alert = page.getByRole('alert');
    await expect.poll(() => alert.textContent()).toBe('Failed to update task');
    expect(await taskRow(page, 'Other').getByTestId('due-tag').count()).toBe(0);
    await alert.getByRole('button', { name: 'Dismiss error' }).click();
    await alert.waitFor({ state: 'detached' });
  });

  it.each([
    ['dropped on the list in the sidebar', (page: Page) => pointerDrag(page, handleOf(page, 'Pack'), listRow(page, 'Home'))],
    [
      'chosen in the detail panel',
      async (page: Page) => {
        await taskRow(page, 'Pack').click();
        await page.locator('select', { has: page.locator('option[value="home"]') }).selectOption('home');
      },
    ],
  ])('a task moved to another list, %s, takes its sub-tasks with all their fields', async (_how, move) => {
    const { page } = (win = await openMainWindow(harness, emulator));
    await listRow(page, 'Work').click();
    await taskRow(page, 'Tickets').waitFor();
    await move(page);

    await page.getByRole('heading', { name: 'Home' }).waitFor();
    const home = await eventually(() => fields('home'), (tasks) => tasks.length === 4);
    expect(home).toEqual([
      { title: 'Pack', notes: 'for the trip', due: due(2), status: 'needsAction', parent: undefined },
      { title: 'Passport', notes: 'still valid?', due: due(1), status: 'completed', parent: 'P' },
      { title: 'Tickets', notes: undefined, due: undefined, status: 'needsAction', parent: 'P' },
      { title: 'Water plants', notes: undefined, due: undefined, status: 'needsAction', parent: undefined },
    ]);
    expect((await held('work')).map((task) => task.title)).toEqual(['Other']);

    await expect.poll(() => panelTitle(page).inputValue()).toBe('Pack');
    await expect.poll(() => paneTitles(page)).toEqual(['Pack', 'Water plants']);
    await taskRow(page, 'Tickets').waitFor();
    expect(await panelSubtasks(page)).toEqual([
      ['Passport', true],
      ['Tickets', false],
    ]);
    expect(await listRow(page, 'Home').textContent()).toBe('Home3');
    expect(await listRow(page, 'Work').textContent()).toBe('Work1');
  });
});
