// The program's icons as StatusNotifierItems: against a stand-in watcher and
// host on the private session bus (with trayer as the X11 tray beside them),
// and under a real host, XFCE's panel. Runs under services_with_display.sh.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import {
  BINARY, focusedWindow, mappedWindow, privateRuntime, run, screenPixels, start, stop, trayIcons, trayMenu, waitFor, xdotool,
} from './services_desktop_support.mjs';

const here = dirname(fileURLToPath(import.meta.url));
// Debian's Python, whose GIO bindings (python3-gi) the stand-ins use.
const PYTHON = '/usr/bin/python3';
const STAND_IN = join(here, 'status_notifier_stand_in.py');
const standIn = (...args) => run(PYTHON, [STAND_IN, ...args]);
const events = (service) => service.stdout.split('\n').filter(Boolean).map((line) => JSON.parse(line));
const registered = (watcher) => events(watcher).filter((e) => e.event === 'registered').map((e) => e.service);
const isMapped = (pid, width, height) => Boolean(mappedWindow(pid, width, height));

async function startWatcher() {
  const watcher = start(PYTHON, [STAND_IN, 'watcher']);
  await waitFor('the watcher', () => events(watcher).some((e) => e.event === 'watching'));
  return watcher;
}

// The pixels of a PNG file as ARGB32 in network byte order, through GdkPixbuf.
function pngArgb(file, size) {
  const script = `import sys, gi
gi.require_version('GdkPixbuf', '2.0')
from gi.repository import GdkPixbuf
p = GdkPixbuf.Pixbuf.new_from_file(sys.argv[1]).scale_simple(int(sys.argv[2]), int(sys.argv[2]), GdkPixbuf.InterpType.HYPER)
data, n, stride = p.get_pixels(), p.get_n_channels(), p.get_rowstride()
out = bytearray()
for y in range(p.get_height()):
    for x in range(p.get_width()):
        r, g, b, a = data[y * stride + x * n: y * stride + x * n + 4]
        out += bytes((a, r, g, b))
print(out.hex())`;
  return run(PYTHON, ['-c', script, file, String(size)]).trim();
}

test('stand-ins: with a watcher and a host the icons are StatusNotifierItems; the X11 tray stands in while there is none', async () => {
  let watcher = await startWatcher();
  const program = start(BINARY, [], privateRuntime());
  const pid = program.child.pid;
  let host = null;
  try {
    await waitFor('the main window', () => mappedWindow(pid, 1200, 800));
    // A watcher that no host has registered with shows nothing.
    await waitFor('two icons in the X11 tray', () => trayIcons(pid).length === 2);
    assert.deepEqual(registered(watcher), []);

    host = start(PYTHON, [STAND_IN, 'host']);
    const names = await waitFor('both items to register', () => registered(watcher).length === 2 && registered(watcher));
    await waitFor('the X11 icons to go', () => trayIcons(pid).length === 0);
    assert.ok(names.every((name) => /^org\.kde\.StatusNotifierItem-\d+-\d+$/.test(name)), names.join(', '));

    const items = names.map((name) => ({ name, ...JSON.parse(standIn('read', name)) }));
    const own = items.find((item) => 'Menu' in item);
    const configured = items.find((item) => !('Menu' in item));
    assert.ok(own && configured, 'the program\'s own item has a menu, the configured one none');
    for (const item of items) {
      assert.equal(item.sameOnBothInterfaces, true, 'org.freedesktop.StatusNotifierItem answers as org.kde.StatusNotifierItem');
      assert.equal(item.ownerId, item.Id, 'the item answers on its unique name too');
      assert.equal(item.ItemIsMenu, false);
      assert.equal(item.Status, 'Active');
      assert.equal(item.Category, 'ApplicationStatus');
      assert.equal(item.Title, 'Zorvik');
      assert.deepEqual(item.ToolTip, ['', 0, '', ''], 'no tooltip');
      assert.match(item.Id, /^com\.zorvik\.desktop-/);
      // Files for hosts that draw only files, in the theme layout and flat.
      assert.equal(item.IconName, item.Id);
      assert.ok(existsSync(join(item.IconThemePath, `${item.IconName}.png`)));
      assert.ok(existsSync(join(item.IconThemePath, 'hicolor', '22x22', 'apps', `${item.IconName}.png`)));
      for (const pixmap of item.IconPixmap) {
        assert.equal(pixmap.width, pixmap.height);
        assert.equal(pixmap.argb.length, pixmap.width * pixmap.height * 4 * 2, 'four bytes a pixel');
      }
    }
    assert.notEqual(own.Id, configured.Id);
    // The program's icon is the 32-pixel window icon; the configured one is
    // the 128-pixel image, drawn grey.
    assert.deepEqual(own.IconPixmap.map((p) => p.width), [16, 22, 24, 32]);
    assert.deepEqual(configured.IconPixmap.map((p) => p.width), [16, 22, 24, 32, 48, 64]);
    const source = join(process.env.ZORVIK_SOURCE_DIR, 'icons');
    assert.equal(own.IconPixmap[3].argb, pngArgb(join(source, '32x32.png'), 32), 'alpha, red, green, blue, in that order');
    const grey = Buffer.from(configured.IconPixmap[5].argb, 'hex');
    for (let i = 0; i < grey.length; i += 4) if (grey[i] > 0) assert.ok(grey[i + 1] === grey[i + 2] && grey[i + 2] === grey[i + 3]);
    assert.ok(grey.some((byte, i) => i % 4 === 0 && byte > 0), 'the template image is not blank');

    assert.deepEqual(own.menu.root, { 'children-display': 'submenu' });
    assert.deepEqual(own.menu.entries.map((e) => [e.label, e.enabled, e.children]), [['Show Zorvik', true, 0], ['Quit Zorvik', true, 0]]);
    assert.deepEqual(own.menu.group, [[1, { label: 'Show Zorvik' }], [2, { label: 'Quit Zorvik' }]]);
    assert.equal(own.menu.aboutToShow, false, 'the menu never changes');
    assert.equal(own.menu.properties.Version, 3);

    // The configured item does nothing; a host's context-menu request opens
    // the same menu as a right click, where the host asks for it.
    standIn('call', configured.name, 'Activate', '0', '0');
    standIn('call', own.name, 'SecondaryActivate', '0', '0');
    standIn('call', own.name, 'ContextMenu', '600', '300');
    const menu = await waitFor('the menu', () => trayMenu(pid));
    assert.ok(Math.abs(menu.x - 600) <= 8 && Math.abs(menu.y - 300) <= 8, `the menu at ${menu.x}, ${menu.y}`);
    assert.equal(mappedWindow(pid, 320, 400), undefined, 'neither the configured item nor a middle click toggles');
    xdotool('key', 'Escape');
    await waitFor('the menu to close', () => !trayMenu(pid));

    // Activation is the left click: it shows the tray window where the
    // program placed it, and the next hides it.
    standIn('call', own.name, 'Activate', '1500', '10');
    const tray = await waitFor('the tray window', () => mappedWindow(pid, 320, 400));
    await waitFor('the tray window to have the focus', () => focusedWindow() === tray.id);
    standIn('call', own.name, 'Activate', '1500', '10');
    await waitFor('the tray window to hide', () => !isMapped(pid, 320, 400));
    standIn('call', own.name, 'Activate', '40', '900');
    const again = await waitFor('the tray window', () => mappedWindow(pid, 320, 400));
    assert.deepEqual([again.x, again.y], [tray.x, tray.y], 'the window is never moved');
    standIn('call', own.name, 'Activate', '40', '900');
    await waitFor('the tray window to hide', () => !isMapped(pid, 320, 400));

    // The host goes, and with it the last: the X11 tray stands in until one
    // registers again.
    await stop(host);
    await waitFor('the X11 icons to come back', () => trayIcons(pid).length === 2);
    const before = registered(watcher).length;
    host = start(PYTHON, [STAND_IN, 'host']);
    await waitFor('both items to register again', () => registered(watcher).length === before + 2);
    await waitFor('the X11 icons to go', () => trayIcons(pid).length === 0);

    // The panel restarts: the X11 tray stands in meanwhile, and the items
    // register with the new watcher.
    await stop(watcher);
    await waitFor('the X11 icons to come back', () => trayIcons(pid).length === 2);
    watcher = await startWatcher();
    await waitFor('both items to register again', () => registered(watcher).length === 2);
    assert.deepEqual(registered(watcher).sort(), [...names].sort());
    await waitFor('the X11 icons to go again', () => trayIcons(pid).length === 0);

    // The menu's entries: "Show Zorvik" brings back the hidden main window,
    // "Quit Zorvik" ends the program.
    xdotool('key', 'ctrl+alt+super+t');
    await waitFor('the main window to hide', () => !isMapped(pid, 1200, 800));
    standIn('click', own.name, 'Show Zorvik');
    await waitFor('the main window', () => isMapped(pid, 1200, 800));
    assert.equal(mappedWindow(pid, 320, 400), undefined, '"Show Zorvik" leaves the tray window alone');
    standIn('click', own.name, 'Quit Zorvik');
    assert.deepEqual(await program.exited, { code: 0, signal: null });
    assert.doesNotMatch(program.stderr, /No system tray/);
  } finally {
    await stop(program);
    if (host) await stop(host);
    await stop(watcher);
  }
});

// The icons that the panel along the top draws, side by side: runs of columns
// that differ from the panel's own colour, told apart by whether they have
// colour (the program's own icon) or only greys (the configured template
// icon). Runs of a few columns are the icons' soft edges.
function panelIcons() {
  const area = { x: 0, y: 0, width: 1920, height: 32 };
  const pixels = screenPixels(area);
  const at = (x, y) => pixels.subarray((y * area.width + x) * 3, (y * area.width + x) * 3 + 3);
  const background = at(area.width - 1, area.height / 2);
  const runs = [];
  for (let x = 0; x < area.width; x += 1) {
    let drawn = false;
    let colour = false;
    for (let y = 0; y < area.height; y += 1) {
      const [r, g, b] = at(x, y);
      if (Math.abs(r - background[0]) + Math.abs(g - background[1]) + Math.abs(b - background[2]) > 30) drawn = true;
      if (Math.max(r, g, b) - Math.min(r, g, b) > 60) colour = true;
    }
    const last = runs.at(-1);
    if (!drawn) continue;
    if (last && last.right === x - 1 && last.colour === colour) last.right = x;
    else runs.push({ left: x, right: x, colour });
  }
  return runs
    .filter((run) => run.right - run.left >= 6)
    .map((run) => ({ x: Math.floor((run.left + run.right) / 2), y: area.height / 2, colour: run.colour }));
}

test('XFCE panel: a click on the icon in its tray toggles the tray window, and its menu quits', async () => {
  const program = start(BINARY, [], privateRuntime());
  const pid = program.child.pid;
  try {
    await waitFor('the main window', () => mappedWindow(pid, 1200, 800));
    const icons = await waitFor('two icons in the panel', () => {
      const found = panelIcons();
      return found.length === 2 && found;
    });
    const own = icons.find((icon) => icon.colour);
    const configured = icons.find((icon) => !icon.colour);
    assert.ok(own && configured, JSON.stringify(icons));
    assert.equal(trayIcons(pid).length, 0, 'no X11 icon beside them');

    // The configured icon does nothing; the program's own one toggles the
    // tray window, once a click on the other has been taken.
    xdotool('mousemove', String(configured.x), String(configured.y), 'click', '1');
    xdotool('mousemove', String(own.x), String(own.y), 'click', '1');
    const tray = await waitFor('the tray window', () => mappedWindow(pid, 320, 400));
    await waitFor('the tray window to have the keyboard', () => {
      try {
        return focusedWindow() === tray.id;
      } catch {
        return false; // the keyboard is on no window at all
      }
    });
    xdotool('mousemove', String(own.x), String(own.y), 'click', '1');
    await waitFor('the tray window to hide', () => !isMapped(pid, 320, 400));

    // A right click opens the panel's own drawing of the program's menu.
    xdotool('mousemove', String(own.x), String(own.y), 'click', '3');
    await waitFor('the panel\'s menu', () => {
      try {
        return xdotool('search', '--onlyvisible', '--class', 'wrapper-2.0').split('\n').filter(Boolean).length > 1;
      } catch {
        return false;
      }
    });
    xdotool('key', 'Down', 'Down', 'Return');
    assert.deepEqual(await program.exited, { code: 0, signal: null });
  } finally {
    await stop(program);
  }
});
