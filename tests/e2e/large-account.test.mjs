// A large Google account in the desktop program: 120 task lists, more than
// one page of Google's answer, and a list of 300 tasks, three pages of it.
// Every list stands in the sidebar and every task in the list's pane.
// ZORVIK_BINARY names the program (development profile).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { MAIN_PAGE, checkProgram, signInByRecord, startEmulator, startProgram, waitFor } from './lib/stand.mjs';

const binary = process.env.ZORVIK_BINARY;

const LIST_COUNT = 120;
const BIG_LIST = 300;
const USER = { email: 'ada@example.com', name: 'Ada Lovelace' };
const SEED = {
  user: USER,
  taskLists: [
    { id: 'work', title: 'Work', tasks: Array.from({ length: BIG_LIST }, (_, t) => ({ title: `Task ${String(t).padStart(3, '0')}` })) },
    ...Array.from({ length: LIST_COUNT - 1 }, (_, l) => ({ id: `list-${l}`, title: `List ${l + 1}`, tasks: [{ title: `Only task of list ${l + 1}` }] })),
  ],
};

let emulator;
let stand;

before(async () => {
  checkProgram(binary);
  emulator = await startEmulator(SEED);
  stand = await startProgram(binary, { emulator });
});

after(async () => {
  await stand?.close();
  await emulator?.close();
});

test(`the main window shows all ${LIST_COUNT} lists and all ${BIG_LIST} tasks of the largest`, async () => {
  await stand.waitForPage(MAIN_PAGE);
  await waitFor('the sign-in view', async () => (await stand.text()).includes('Sign in with Google'));
  await signInByRecord(stand, emulator, USER);
  await stand.waitForPage(MAIN_PAGE);

  const shown = () =>
    stand.session.execute(`
      const rows = [...document.querySelectorAll('aside button, aside [role="button"]')].map((b) => b.innerText.replace(/\\s+/g, ' ').trim());
      const lists = rows.filter((text) => /^(Work|List \\d+) \\d+$/.test(text));
      const titles = [...document.querySelectorAll('section [data-task-id] .text-task-title')].map((e) => e.textContent);
      return { lists, titles };`);
  const seen = await waitFor(
    'every list and every task of Work',
    async () => {
      const now = await shown();
      return now.lists.length === LIST_COUNT && now.titles.length === BIG_LIST && now;
    },
    120000,
  ).catch(async (error) => {
    const now = await shown();
    throw new Error(`${error.message}: ${now.lists.length} lists and ${now.titles.length} tasks shown`);
  });
  assert.equal(seen.lists[0], `Work ${BIG_LIST}`);
  assert.ok(seen.lists.includes(`List ${LIST_COUNT - 1} 1`), 'the last list of the second page stands in the sidebar');
  assert.equal(seen.titles[0], 'Task 000');
  assert.equal(seen.titles.at(-1), `Task ${BIG_LIST - 1}`);

  // Every read asked for pages of 100 and went on to the last page.
  const requests = await emulator.requests();
  const listReads = requests.filter((r) => r.path === '/tasks/v1/users/@me/lists' && r.method === 'GET');
  assert.ok(listReads.some((r) => r.search.includes('pageToken=')), 'the lists were read past their first page');
  const workReads = requests.filter((r) => r.path === '/tasks/v1/lists/work/tasks');
  assert.ok(workReads.every((r) => new URLSearchParams(r.search).get('maxResults') === '100'));
  assert.ok(workReads.filter((r) => r.search.includes('pageToken=')).length >= 2, 'the tasks were read to their third page');
  await stand.screenshot('large-account');
});
