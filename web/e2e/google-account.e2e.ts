// The main window against an account as Google serves it: lists and tasks on
// many pages, a task completed in Google's own apps (hidden), a rate-limited
// read, and a create whose answer is lost on the way.
import { describe, expect, it } from 'vitest';

import { browserAndEmulator, heldTasks, listRow, openMainWindow, paneTitles, taskRow, windowPerTest } from './main-window-support';

const stand = browserAndEmulator();

const LIST_COUNT = 120;
const BIG_LIST = 300;

const SEED = {
  taskLists: [
    {
      id: 'work',
      title: 'Work',
      tasks: [
        { id: 'trip', title: 'Plan the trip' },
        { id: 'tent', title: 'Pack the tent', parent: 'trip' },
        { id: 'phone', title: 'Post the card', status: 'completed' as const, hidden: true },
        { id: 'open', title: 'Water the plants' },
      ],
    },
    { id: 'home', title: 'Home', tasks: [{ id: 'milk', title: 'Milk' }] },
  ],
};

const held = windowPerTest(() => stand.emulator, SEED);

describe('a Google account in the main window', () => {
  it(`shows every one of ${LIST_COUNT} lists and every task of a list of ${BIG_LIST}`, async () => {
    await stand.emulator.reset({
      taskLists: [
        { id: 'work', title: 'Work', tasks: Array.from({ length: BIG_LIST }, (_, t) => ({ title: `Task ${String(t).padStart(3, '0')}` })) },
        ...Array.from({ length: LIST_COUNT - 1 }, (_, l) => ({ id: `list-${l}`, title: `List ${l + 1}`, tasks: [{ title: `Only task of list ${l + 1}` }] })),
      ],
    });
    const win = (held.win = await openMainWindow(stand.harness, stand.emulator));
    const { page } = win;
    await listRow(page, `List ${LIST_COUNT - 1}`).waitFor();
    await expect.poll(() => page.locator('aside').first().getByRole('button', { name: /^(Work|List \d+)\s*\d+$/ }).count()).toBe(LIST_COUNT);
    await expect.poll(() => listRow(page, 'Work').textContent()).toBe(`Work${BIG_LIST}`);
    await expect.poll(async () => (await paneTitles(page)).length).toBe(BIG_LIST);
    const titles = await paneTitles(page);
    expect(titles.at(0)).toBe('Task 000');
    expect(titles.at(-1)).toBe(`Task ${BIG_LIST - 1}`);
    // The filter "all" counts every open task of every list.
    await expect.poll(() => page.locator('aside').first().getByRole('button', { name: /^All/ }).textContent()).toMatch(
      new RegExp(`${BIG_LIST + LIST_COUNT - 1}$`),
    );
    await win.screenshot('google-account-120-lists');
  });

  it('shows a task completed in Google\'s own apps under "Show completed"', async () => {
    const win = (held.win = await openMainWindow(stand.harness, stand.emulator));
    const { page } = win;
    await taskRow(page, 'Plan the trip').waitFor();
    // A list's count holds its open tasks, sub-tasks included.
    await expect.poll(() => listRow(page, 'Work').textContent()).toBe('Work3');
    expect(await taskRow(page, 'Post the card').count()).toBe(0);
    await page.getByText('Show completed').waitFor();
    await page.getByRole('switch').click();
    await taskRow(page, 'Post the card').waitFor();
    // Completed on the phone while the window is open: the next list read shows it completed, its sub-task kept.
    await stand.emulator.control('POST', 'complete-in-google', { listId: 'work', taskId: 'trip' });
    await listRow(page, 'Home').click();
    await taskRow(page, 'Milk').waitFor();
    await listRow(page, 'Work').click();
    await expect.poll(() => listRow(page, 'Work').textContent()).toBe('Work2');
    const completedSwitch = page.getByRole('switch');
    if ((await completedSwitch.getAttribute('aria-checked')) !== 'true') await completedSwitch.click();
    await page.getByRole('checkbox', { name: 'Plan the trip', checked: true }).waitFor();
    // Its parent read with it, the sub-task stays under it in the detail panel.
    await page.locator('section [data-task-id]', { hasText: 'Plan the trip' }).locator('.text-task-title').click();
    await page.locator('[data-subtask-id]', { hasText: 'Pack the tent' }).waitFor();
    await win.screenshot('google-account-completed-on-phone');
  });

  it('holds a sync through a 403 rate limit on one list', async () => {
    await stand.emulator.addFaults({
      method: 'GET',
      path: '/tasks/v1/lists/home/tasks',
      status: 403,
      reason: 'rateLimitExceeded',
      headers: { 'Retry-After': '0' },
    });
    const win = (held.win = await openMainWindow(stand.harness, stand.emulator));
    const { page } = win;
    await expect.poll(() => win.console.some((line) => line.includes('Retrying request (1/3) after 0ms'))).toBe(true);
    await expect.poll(() => listRow(page, 'Home').textContent()).toBe('Home1');
    await taskRow(page, 'Plan the trip').waitFor();
    expect(await page.getByText('Failed to sync with Google Tasks').count()).toBe(0);
    const statuses = (await stand.emulator.requests()).filter((r) => r.path === '/tasks/v1/lists/home/tasks').map((r) => r.status);
    expect(statuses.slice(0, 2)).toEqual([403, 200]);
  });

  it('makes a task whose answer was lost once on Google, and shows it once', async () => {
    const win = (held.win = await openMainWindow(stand.harness, stand.emulator));
    const { page } = win;
    await taskRow(page, 'Plan the trip').waitFor();
    await stand.emulator.addFaults({ method: 'POST', path: '/tasks/v1/lists/work/tasks', dropAnswer: true });
    const input = page.getByRole('textbox', { name: 'New task' });
    await input.fill('Book the ferry');
    await input.press('Enter');
    await page.getByText('Failed to add task').waitFor();
    await taskRow(page, 'Book the ferry').waitFor();
    expect(await taskRow(page, 'Book the ferry').count()).toBe(1);
    const onGoogle = (await heldTasks(stand.emulator, 'work')).filter((task) => task.title === 'Book the ferry');
    expect(onGoogle).toHaveLength(1);
    const posts = (await stand.emulator.requests()).filter((r) => r.method === 'POST' && r.path === '/tasks/v1/lists/work/tasks');
    expect(posts).toHaveLength(1);
    await win.screenshot('google-account-lost-answer');
  });
});
