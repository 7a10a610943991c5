import { afterAll, beforeAll, expect, it } from 'vitest';
import { addDays, formatDueDate } from '../src/lib/dates';
import { startTestEmulator } from '../src/testing/emulator';
import type { TestEmulator } from '../src/testing/emulator';
import { framesDrawn, startHarness } from './harness';
import type { Harness } from './harness';
import { openEmulatorWindow, signedInRecord, WINDOW_SIZES } from './signed-in-window';

// The menu-bar window of the development build against the emulator: a click
// on a row completes the task on the service.
let harness: Harness;
let emulator: TestEmulator;

beforeAll(async () => {
  const today = formatDueDate(new Date());
  const yesterday = formatDueDate(addDays(new Date(), -1));
  [harness, emulator] = await Promise.all([
    startHarness(),
    startTestEmulator({
      user: { email: 'ada@example.com', name: 'Ada Lovelace' },
      taskLists: [
        {
          id: 'inbox',
          title: 'Inbox',
          tasks: [
            { id: 'report', title: 'Send the report', due: yesterday },
            { id: 'milk', title: 'Buy milk', due: today },
            { id: 'later', title: 'Someday' },
          ],
        },
        { id: 'home', title: 'Home', tasks: [{ id: 'plants', title: 'Water the plants', due: today }] },
      ],
    }),
  ]);
});
afterAll(async () => {
  await Promise.all([harness?.close(), emulator?.close()]);
});

interface WorldList {
  id: string;
  tasks: { id: string; status: string }[];
}

it('lists overdue and today\'s tasks and completes one on the service with a click', async () => {
  const win = await openEmulatorWindow(harness, emulator, {
    route: '#/tray',
    auth: await signedInRecord(emulator),
    viewport: WINDOW_SIZES.tray,
  });
  const { page } = win;
  await page.getByRole('button', { name: 'Water the plants' }).waitFor();
  await page.getByRole('heading', { name: 'Overdue' }).waitFor();
  expect(await page.getByText('Someday').count()).toBe(0);
  await win.screenshot('tray');

  await page.getByRole('button', { name: 'Buy milk' }).click();
  await page.getByRole('button', { name: 'Buy milk' }).waitFor({ state: 'detached' });
  const statusOf = async (listId: string, taskId: string) => {
    const world = (await emulator.control('GET', 'state')) as { taskLists: WorldList[] };
    return world.taskLists.find((l) => l.id === listId)?.tasks.find((t) => t.id === taskId)?.status;
  };
  await expect.poll(() => statusOf('inbox', 'milk')).toBe('completed');
  expect(await statusOf('home', 'plants')).toBe('needsAction');
  expect(win.errors).toEqual([]);
});

it('completes only the row under the first click of a double click', async () => {
  const today = formatDueDate(new Date());
  await emulator.reset({
    user: { email: 'ada@example.com', name: 'Ada Lovelace' },
    taskLists: [
      {
        id: 'inbox',
        title: 'Inbox',
        tasks: [
          { id: 'first', title: 'Call the plumber', due: today },
          { id: 'second', title: 'Book the tickets', due: today },
        ],
      },
    ],
  });
  const win = await openEmulatorWindow(harness, emulator, {
    route: '#/tray',
    auth: await signedInRecord(emulator),
    viewport: WINDOW_SIZES.tray,
  });
  const { page } = win;
  const first = page.getByRole('button', { name: 'Call the plumber' });
  const box = (await first.boundingBox())!;
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  // The second click of the double click lands on the row that took its place.
  await first.waitFor({ state: 'detached' });
  await page.mouse.down({ clickCount: 2 });
  await page.mouse.up({ clickCount: 2 });
  // A completion takes the row off the page at once, before it goes to
  // Google: once the page has drawn what the clicks set off, a second row
  // completed by them would be gone.
  await framesDrawn(page);
  expect(await page.getByRole('button', { name: 'Book the tickets' }).count()).toBe(1);
  const world = (await emulator.control('GET', 'state')) as { taskLists: WorldList[] };
  expect(world.taskLists[0].tasks.map((task) => [task.id, task.status])).toEqual([
    ['first', 'completed'],
    ['second', 'needsAction'],
  ]);
  expect(win.errors).toEqual([]);
});
