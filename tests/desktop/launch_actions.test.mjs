// The two shortcuts' actions from the command line, for desktops that bind a
// command to keys: `zorvik --quick-add` and `zorvik --toggle-main-window`,
// handed to the running program over its instance socket, or done by the
// program that the launch starts. Runs under services_with_display.sh.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { BINARY, mappedWindow, privateRuntime, start, stop, waitFor, windowsOf } from './services_desktop_support.mjs';

const MAIN = [1200, 800];
const QUICK_ADD = [500, 220];

// A later launch with the same runtime folder, which hands over and ends.
async function launch(env, option) {
  const later = start(BINARY, [option], env);
  const ended = await later.exited;
  assert.deepEqual(ended, { code: 0, signal: null }, later.stderr);
}

test('the running program takes --quick-add and --toggle-main-window from a later launch', async () => {
  const env = privateRuntime();
  const program = start(BINARY, [], env);
  const pid = program.child.pid;
  try {
    await waitFor('the main window', () => mappedWindow(pid, ...MAIN));
    await launch(env, '--quick-add');
    const quickAdd = await waitFor('the quick-add window', () => mappedWindow(pid, ...QUICK_ADD));
    assert.equal(quickAdd.name, 'Quick Add Task');

    await launch(env, '--toggle-main-window');
    await waitFor('the main window to hide', () => !mappedWindow(pid, ...MAIN));
    assert.ok(mappedWindow(pid, ...QUICK_ADD), 'quick add stays shown');
    await launch(env, '--toggle-main-window');
    await waitFor('the main window', () => mappedWindow(pid, ...MAIN));
  } finally {
    await stop(program);
  }
});

// A launch for an action shows what the action shows: quick add alone, or
// the main window, which was hidden when the toggle came.
for (const { option, shown, hidden } of [
  { option: '--quick-add', shown: QUICK_ADD, hidden: MAIN },
  { option: '--toggle-main-window', shown: MAIN, hidden: QUICK_ADD },
]) {
  test(`${option} starts a program that is not running and does it`, async () => {
    const program = start(BINARY, [option], privateRuntime());
    const pid = program.child.pid;
    try {
      await waitFor(`the ${shown.join('x')} window`, () => mappedWindow(pid, ...shown));
      assert.equal(mappedWindow(pid, ...hidden), undefined, windowsOf(pid));
      assert.equal(program.child.exitCode, null, 'the program runs on');
    } finally {
      await stop(program);
    }
  });
}
