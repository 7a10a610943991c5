// The felt latencies of a running program: how long a user waits between an
// action and the window it calls up, drawn. Each is timed from just before the
// action (the key, the click, the second launch) to the first frame that the
// window's page draws with its view once it is shown again (`shows` of the
// observer in bench/page_scripts.mjs), on the machine's clock:
// - the quick-add shortcut → the quick-add window drawn;
// - a left click on the tray icon → the tray window drawn;
// - a second launch of the program → the (hidden) main window drawn.
// Between tries the window is hidden again the way a user hides it (Esc, a
// second click, the window manager's close request).
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { dirname, join } from 'node:path';
import { MAIN_PAGE, startProgram, waitFor } from '../tests/e2e/lib/stand.mjs';
import { clickIcon, mappedWindow, trayIcons, xdotool } from '../tests/desktop/services_desktop_support.mjs';
import { descendants, untilEnded } from './workload.mjs';

const QUICK_ADD_PAGE = 'zorvik-app://localhost/#/quick-add';
const TRAY_PAGE = 'zorvik-app://localhost/#/tray';
// The window table's sizes tell the program's windows apart.
const MAIN = [1200, 800];
const QUICK_ADD = [500, 220];
const TRAY = [320, 400];

// The times at which a page was shown and drawn, so far.
async function showsOf(stand, address) {
  if (!(await stand.page(address))) return [];
  return stand.session.execute('return window.__ZORVIK_BENCH__ ? window.__ZORVIK_BENCH__.shows : [];');
}

// One try: the page's count of shows before, the action, then the first show
// after it; answers milliseconds from the action to that drawn frame.
async function timed(stand, address, act) {
  const before = (await showsOf(stand, address)).length;
  const t0 = Date.now();
  await act();
  const shows = await waitFor(`${address} shown again`, async () => {
    const all = await showsOf(stand, address);
    return all.length > before ? all : false;
  }, 60000);
  return shows[before] - t0;
}

/**
 * Runs the program with a tray host beside it and times each action `tries`
 * times; answers { quickAdd, tray, secondLaunch }, each a list of milliseconds.
 */
export async function feltRun(program, emulator, { preload, observerFile, tries }) {
  const closeRequest = join(dirname(program), 'tests/desktop/x11_close_request');
  const trayHost = spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'pixel', '--width', '200',
    '--heighttype', 'pixel', '--height', '32', '--SetDockType', 'true', '--transparent', 'false'], { stdio: 'ignore' });
  const stand = await startProgram(program, { emulator, env: { LD_PRELOAD: preload, ZORVIK_BENCH_PAGE_SCRIPT: observerFile } });
  const result = { quickAdd: [], tray: [], secondLaunch: [] };
  try {
    await waitFor('the tray host', () => xdotool('search', '--class', 'trayer').trim(), 60000);
    const pid = await waitFor('the program', () => stand.programPid());
    await stand.waitForPage(MAIN_PAGE);
    await waitFor('the main page drawn', async () => (await showsOf(stand, MAIN_PAGE)).length > 0, 120000);
    const shown = (size) => mappedWindow(pid, ...size);

    for (let i = 0; i < tries; i++) {
      result.quickAdd.push(await timed(stand, QUICK_ADD_PAGE, async () => xdotool('key', '--clearmodifiers', 'ctrl+alt+super+space')));
      xdotool('key', 'Escape');
      await waitFor('the quick-add window hidden', () => !shown(QUICK_ADD));
    }

    // The icon that the setup hook adds comes second; the configured one does nothing.
    const icon = await waitFor('the two tray icons', () => trayIcons(pid).length === 2 && trayIcons(pid)[1], 60000);
    for (let i = 0; i < tries; i++) {
      result.tray.push(await timed(stand, TRAY_PAGE, async () => clickIcon(icon, 1)));
      clickIcon(icon, 1);
      await waitFor('the tray window hidden', () => !shown(TRAY));
    }

    for (let i = 0; i < tries; i++) {
      const main = await waitFor('the main window', () => shown(MAIN));
      spawnSync(closeRequest, [String(main.id)]);
      await waitFor('the main window hidden', () => !shown(MAIN));
      result.secondLaunch.push(await timed(stand, MAIN_PAGE, async () => {
        const launch = spawn(program, [], { env: { ...process.env, ...stand.launchEnv }, stdio: 'ignore' });
        await once(launch, 'exit');
      }));
    }
    return result;
  } finally {
    const tree = [stand.driverPid, ...descendants(stand.driverPid)];
    await stand.close();
    await untilEnded('the program\'s processes', tree);
    trayHost.kill('SIGTERM');
    await once(trayHost, 'exit').catch(() => {});
  }
}
