// Chromium for the benchmarks, started as Debian's `chromium` launcher starts
// it, but timed from the browser binary itself, and driven over the DevTools
// protocol on a pipe (--remote-debugging-pipe), so that a script can be added
// to every new document of its pages before their own scripts run.
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const LAUNCHER = '/usr/bin/chromium';

// The browser binary that the launcher script starts, with the flags and the
// environment it adds. The launcher is run once with its last command, the
// exec of the browser, replaced by a printer of what it would have exec'd,
// so that whatever its configuration folder (/etc/chromium.d) adds today is
// what the bench uses. Only the names that the launcher adds or changes are
// kept from its environment.
export function launcherSetUp(launcher = LAUNCHER) {
  const text = readFileSync(launcher, 'utf8');
  const exec = /^(\s*)exec \$LIBDIR\/\$APPNAME (.*)$/m;
  const line = exec.exec(text);
  if (!line) throw new Error(`${launcher}: no exec of the browser binary found, so its flags cannot be read`);
  const printer = `${process.execPath} -e 'process.stdout.write(JSON.stringify({ binary: process.argv[1], args: process.argv.slice(2), env: process.env }))'`;
  const probe = text.replace(exec, `$1exec ${printer} $LIBDIR/$APPNAME $2`);
  const answer = JSON.parse(execFileSync('sh', ['-c', probe, launcher], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'], env: process.env }));
  const env = {};
  for (const [name, value] of Object.entries(answer.env)) if (process.env[name] !== value) env[name] = value;
  // The printer's own node runtime variables are not the launcher's.
  delete env._;
  return { binary: answer.binary, args: answer.args, env };
}

// A DevTools protocol session over the browser's pipe: commands by method,
// with an optional flat session id, and the events by name.
class Protocol {
  constructor(input, output) {
    this.input = input;
    this.next = 1;
    this.waiting = new Map();
    this.handlers = [];
    let pending = '';
    output.on('data', (chunk) => {
      pending += chunk.toString('utf8');
      let end;
      while ((end = pending.indexOf('\0')) >= 0) {
        const message = JSON.parse(pending.slice(0, end));
        pending = pending.slice(end + 1);
        if (message.id !== undefined) {
          const wait = this.waiting.get(message.id);
          this.waiting.delete(message.id);
          if (message.error) wait?.reject(new Error(`${wait.method}: ${message.error.message}`));
          else wait?.resolve(message.result);
        } else for (const handler of this.handlers) handler(message);
      }
    });
    output.on('close', () => {
      for (const wait of this.waiting.values()) wait.reject(new Error(`${wait.method}: the browser closed its pipe`));
      this.waiting.clear();
    });
  }

  // A command that has no answer in two minutes has hung: the limit is there
  // for that only.
  send(method, params = {}, sessionId = undefined) {
    const id = this.next++;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiting.delete(id);
        reject(new Error(`${method}: no answer from the browser in 120 s`));
      }, 120000);
      const settle = (then) => (value) => {
        clearTimeout(timer);
        then(value);
      };
      this.waiting.set(id, { resolve: settle(resolve), reject: settle(reject), method });
      this.input.write(`${JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) })}\0`);
    });
  }

  on(handler) {
    this.handlers.push(handler);
  }
}

// Starts the browser binary with the launcher's flags and environment, one
// --app window of `url`, and `pageScript` added to every document of every
// page it opens, the first one included: the protocol's auto-attach holds
// each new page until the script is in place. Answers the browser's process
// and the means to reach its pages.
export async function startChromium({ url, flags = [], pageScript, setUp = launcherSetUp() }) {
  const profile = mkdtempSync(join(tmpdir(), 'zorvik-bench-chromium-'));
  const args = [...setUp.args, ...flags, `--user-data-dir=${profile}`, '--remote-debugging-pipe', `--app=${url}`];
  const child = spawn(setUp.binary, args, {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'],
    env: { ...process.env, ...setUp.env },
  });
  const exited = once(child, 'exit').catch(() => {});
  const protocol = new Protocol(child.stdio[3], child.stdio[4]);
  // Each page, by target id: its flat session once attached.
  const pages = new Map();
  protocol.on(async (message) => {
    if (message.method !== 'Target.attachedToTarget') return;
    const { sessionId, targetInfo, waitingForDebugger } = message.params;
    if (targetInfo.type !== 'page') {
      if (waitingForDebugger) protocol.send('Runtime.runIfWaitingForDebugger', {}, sessionId).catch(() => {});
      return;
    }
    const page = { sessionId, targetId: targetInfo.targetId, ready: null };
    page.ready = (async () => {
      await protocol.send('Page.enable', {}, sessionId);
      await protocol.send('Page.addScriptToEvaluateOnNewDocument', { source: pageScript, runImmediately: true }, sessionId);
      if (waitingForDebugger) await protocol.send('Runtime.runIfWaitingForDebugger', {}, sessionId);
    })().catch(() => {});
    pages.set(targetInfo.targetId, page);
  });
  // Sent at once: the browser reads its pipe only once its start-up has set
  // the pipe up, and holds every page created after that until it is resumed.
  const attach = protocol.send('Target.setAutoAttach', { autoAttach: true, waitForDebuggerOnStart: true, flatten: true });
  const browser = {
    pid: child.pid,
    profile,
    protocol,
    attach,
    // Every page target's session, waited on until its script is in place.
    async pageSessions() {
      const sessions = [];
      for (const page of pages.values()) {
        await page.ready;
        sessions.push(page.sessionId);
      }
      return sessions;
    },
    async url(sessionId) {
      return (await browser.evaluate(sessionId, 'location.href')) ?? '';
    },
    // The value of an expression in a page, awaited when it is a promise.
    async evaluate(sessionId, expression) {
      const answer = await protocol.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true }, sessionId);
      if (answer.exceptionDetails) throw new Error(`in the page: ${answer.exceptionDetails.exception?.description ?? answer.exceptionDetails.text}`);
      return answer.result.value;
    },
    reload(sessionId) {
      return protocol.send('Page.reload', {}, sessionId);
    },
    // Another --app window in the same browser: a second start of the binary
    // with the same profile hands its command line to the running browser
    // and ends, as a desktop's launcher would open a second app window.
    async openApp(appUrl, extraFlags = []) {
      const second = spawn(setUp.binary, [...setUp.args, ...flags, ...extraFlags, `--user-data-dir=${profile}`, `--app=${appUrl}`], {
        stdio: 'ignore',
        env: { ...process.env, ...setUp.env },
      });
      const [code] = await once(second, 'exit');
      if (code !== 0) throw new Error(`the second start of Chromium for ${appUrl} ended with ${code}`);
    },
    async close() {
      await protocol.send('Browser.close').catch(() => {});
      const ended = await Promise.race([exited.then(() => true), new Promise((r) => setTimeout(() => r(false), 10000))]);
      if (!ended) {
        child.kill('SIGKILL');
        await exited;
      }
      rmSync(profile, { recursive: true, force: true });
    },
  };
  return browser;
}
