// When the system opener fails, the desktop program says so: a sign-in whose
// page cannot be opened shows "Login failed" and writes why on standard error
// (the command and how it ended, no address), and a link whose opener fails
// is refused with the opener's text. The opener stand-in passes every URL on
// to an opener that fails as xdg-open does when nothing can open it, so the
// same holds for the stand-in that `make try` uses. ZORVIK_BINARY names the
// program (development profile).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { MAIN_PAGE, checkProgram, startEmulator, startProgram, waitFor } from './lib/stand.mjs';

const binary = process.env.ZORVIK_BINARY;
const PREFERENCES_PAGE = 'zorvik-app://localhost/#/preferences';

describe('a failing system opener on the desktop program', { concurrency: false }, () => {
  let emulator;
  let stand;

  before(async () => {
    checkProgram(binary);
    emulator = await startEmulator({ taskLists: [] });
    // No URL is the stand-in's to browse: every one goes to an opener that
    // exits with status 4, xdg-open's "the action failed".
    stand = await startProgram(binary, { emulator, opener: { browse: 'none:', passOn: ['sh', '-c', 'exit 4', 'opener'] } });
    await stand.waitForPage(MAIN_PAGE);
  });

  // A button by its label, for a pointer click through WebDriver.
  const buttonEndingIn = async (label) =>
    Object.values(
      await stand.session.execute(
        'return [...document.querySelectorAll("button")].find((b) => b.innerText.trim().endsWith(arguments[0]));',
        label,
      ),
    )[0];

  after(async () => {
    await stand?.close();
    await emulator?.close();
  });

  test('a sign-in whose page cannot be opened shows "Login failed" and says why on standard error', async () => {
    await waitFor('the sign-in view', async () => (await stand.text()).includes('Sign in with Google'));
    await stand.clickButton('Sign in with Google');
    await waitFor('"Login failed"', async () => (await stand.text()).includes('Login failed'), 30000);
    const said = await waitFor('the reason on standard error', () => /^Login failed: .*$/m.exec(stand.programErrors())?.[0], 10000);
    assert.equal(said, 'Login failed: the sign-in page could not be opened: xdg-open exited with status 4');
    assert.doesNotMatch(stand.programErrors(), /https?:\/\//, 'no address reaches standard error');
  });

  test('a link whose opener fails is refused with the opener\'s text, which standard error gives without the address', async () => {
    assert.deepEqual(await stand.invoke('open_external', { url: 'https://example.test/about?key=secret' }), { err: 'xdg-open exited with status 4' });
    const said = await waitFor('the reason on standard error', () => /^Could not open a link: .*$/m.exec(stand.programErrors())?.[0], 10000);
    assert.equal(said, 'Could not open a link: xdg-open exited with status 4');
    assert.doesNotMatch(stand.programErrors(), /example\.test|secret/, 'no address reaches standard error');
  });

  test('About, "Visit Website" with no working opener: the tab says the link could not be opened', async () => {
    const errorsBefore = stand.programErrors().split('\n').filter((line) => line.startsWith('Could not open a link')).length;
    assert.ok((await stand.invoke('open_preferences')).ok === null);
    await stand.waitForPage(PREFERENCES_PAGE);
    await waitFor('the preferences tabs', async () => (await stand.text()).includes('About'));
    await stand.session.click(await buttonEndingIn('About'));
    await waitFor('the About tab', async () => (await stand.text()).includes('Visit Website'));
    assert.doesNotMatch(await stand.text(), /The link could not be opened/);
    await stand.session.click(await buttonEndingIn('Visit Website'));
    await waitFor('the message in the About tab', async () => (await stand.text()).includes('The link could not be opened.'), 30000);
    await waitFor('the reason on standard error', () =>
      stand.programErrors().split('\n').filter((line) => line === 'Could not open a link: xdg-open exited with status 4').length > errorsBefore,
    );
    await stand.screenshot('about-link-failed');
  });
});
