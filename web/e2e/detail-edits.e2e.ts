// The detail panel saves at each pause in typing. On a slow or failing network
// Google must end with the text typed last, and an edit that Google did not
// take must say so and be sent again, never look saved.
import { describe, expect, it } from 'vitest';

import { browserAndEmulator, eventually, heldTasks, listRow, openMainWindow, taskRow, windowPerTest } from './main-window-support';

import type { Page } from 'playwright-core';
import type { Fault } from '../src/testing/emulator';

const stand = browserAndEmulator();
const held = windowPerTest(() => stand.emulator, {
  taskLists: [{ id: 'work', title: 'Work', tasks: [{ id: 'T', title: 'Plan', notes: 'old notes' }, { id: 'O', title: 'Other' }] }],
});

const TASK_PATH = '/tasks/v1/lists/work/tasks/T';
const notesField = (page: Page) => page.getByPlaceholder('Add description');
const googleNotes = async () => (await heldTasks(stand.emulator, 'work')).find((task) => task.id === 'T')?.notes;
const patchesAnswered = async () =>
  (await stand.emulator.requests()).filter((r) => r.method === 'PATCH' && r.path === TASK_PATH && r.status !== undefined);

async function openPlan(): Promise<Page> {
  const { page } = (held.win = await openMainWindow(stand.harness, stand.emulator));
  await listRow(page, 'Work').click();
  await taskRow(page, 'Plan').click();
  await expect.poll(() => notesField(page).inputValue()).toBe('old notes');
  return page;
}

describe('edits in the detail panel', () => {
  it.each<[string, Fault]>([
    ['slow', { method: 'PATCH', path: TASK_PATH, delayMs: 3000 }],
    ['failing, then recovering', { method: 'PATCH', path: TASK_PATH, delayMs: 1500, status: 503 }],
  ])('reach Google in the order typed on a %s network, and the row never goes back to an older text', async (_network, fault) => {
    await stand.emulator.addFaults(fault);
    const page = await openPlan();
    // The first save goes out and is held up; the second is typed meanwhile.
    const firstSave = page.waitForRequest((request) => request.method() === 'PATCH');
    await notesField(page).fill('first notes');
    await firstSave;
    await notesField(page).fill('second notes');

    expect(await eventually(googleNotes, (notes) => notes === 'second notes')).toBe('second notes');
    await expect.poll(async () => (await patchesAnswered()).filter((r) => r.status === 200).length).toBe(2);
    await page.waitForLoadState('networkidle');
    expect(await googleNotes()).toBe('second notes');
    expect(await notesField(page).inputValue()).toBe('second notes');
    expect(await taskRow(page, 'Plan').textContent()).toContain('second notes');
    expect(await page.getByRole('alert').count()).toBe(0);
  });

  it.each<[string, (page: Page) => Promise<void>, string]>([
    ['when the user leaves it for another task', async (page) => {
      await taskRow(page, 'Other').click();
      await expect.poll(() => page.locator('input[name="title"]').inputValue()).toBe('Other');
    }, 'new notes'],
    ['with the next change of the field', async (page) => {
      await notesField(page).press('End');
      await notesField(page).pressSequentially('!');
    }, 'new notes!'],
  ])('that Google did not take says so, keeps its text and sends it again %s', async (_road, again, sent) => {
    const page = await openPlan();
    // The save and every retry of it fail; then the network is back.
    await stand.emulator.addFaults({ method: 'PATCH', path: TASK_PATH, status: 503, times: 4 });
    await notesField(page).fill('new notes');
    await expect.poll(() => page.getByRole('alert').textContent()).toBe('Failed to update task');
    await page.getByText('Not saved').waitFor();
    expect(await notesField(page).inputValue()).toBe('new notes');
    expect(await googleNotes()).toBe('old notes');
    await held.win?.screenshot('detail-not-saved');

    await again(page);
    expect(await eventually(googleNotes, (notes) => notes === sent)).toBe(sent);
    await page.waitForLoadState('networkidle');
    expect(await page.getByText('Not saved').count()).toBe(0);
    await taskRow(page, 'Plan').click();
    await expect.poll(() => notesField(page).inputValue()).toBe(sent);
    expect(await taskRow(page, 'Plan').textContent()).toContain(sent);
  });

  it('that Google did not take while another task was picked shows again, not saved, with its task, and is sent when left', async () => {
    const page = await openPlan();
    await stand.emulator.addFaults({ method: 'PATCH', path: TASK_PATH, status: 503, times: 4 });
    const save = page.waitForRequest((request) => request.method() === 'PATCH');
    await notesField(page).fill('new notes');
    await save;
    await taskRow(page, 'Other').click();
    await expect.poll(() => page.getByRole('alert').textContent()).toBe('Failed to update task');
    expect(await page.getByText('Not saved').count()).toBe(0);

    await taskRow(page, 'Plan').click();
    await expect.poll(() => notesField(page).inputValue()).toBe('new notes');
    await page.getByText('Not saved').waitFor();
    expect(await googleNotes()).toBe('old notes');
    await notesField(page).click();
    await page.locator('input[name="title"]').click();
    expect(await eventually(googleNotes, (notes) => notes === 'new notes')).toBe('new notes');
    await expect.poll(() => page.getByText('Not saved').count()).toBe(0);
  });
});
