// The scripts that the benchmarks add to every document of both sides' pages
// before the page's own scripts run: in the program through
// bench/page_script_preload.cpp, in Chromium through the DevTools protocol.

// The observer, the same text on both sides. It records, in the page's own
// clock (milliseconds since the epoch):
// - when it started, whether the document was still loading then (so that it
//   ran before the page's own module script), and whether the sign-in view was
//   already there (a run in which it was is dropped from the start figures);
// - the first frame that shows the sign-in view: the frame after the
//   mutation that brought its text in, read in a task after that frame;
// - each show of the page: the first frame drawn with its view after it
//   became visible (the felt latencies of a running program);
// - the page's five-minute sync timer, so that the bench can run the task
//   store's own full sync, and the page's requests in flight, so that it can
//   tell when that sync's last answer has been taken in and all the work it
//   queued has run.
export const OBSERVER = `(() => {
  if (window.__ZORVIK_BENCH__) return;
  const now = () => performance.timeOrigin + performance.now();
  const shown = () => !!document.body && document.body.textContent.includes('Sign in with Google');
  const bench = { observerStart: now(), early: document.readyState === 'loading', shownAtStart: shown(), signInPaint: null };
  if (!bench.shownAtStart) {
    new MutationObserver((changes, observer) => {
      if (!shown()) return;
      observer.disconnect();
      requestAnimationFrame(() => setTimeout(() => { bench.signInPaint = now(); }));
    }).observe(document, { subtree: true, childList: true, characterData: true });
  }

  const timers = new Map();
  const setTimer = window.setInterval;
  const clearTimer = window.clearInterval;
  window.setInterval = function (handler, ms, ...rest) {
    const id = setTimer.call(this, handler, ms, ...rest);
    if (ms === 300000 && typeof handler === 'function') timers.set(id, handler);
    return id;
  };
  window.clearInterval = function (id) {
    timers.delete(id);
    return clearTimer.call(this, id);
  };

  let inFlight = 0;
  let settled = null;
  const finished = () => {
    if (--inFlight > 0) return;
    // A task after the answer's own, so that the promises it settled and the
    // requests they started have run.
    setTimeout(() => { if (inFlight === 0 && settled) settled(now()); });
  };
  const send = XMLHttpRequest.prototype.send;
  XMLHttpRequest.prototype.send = function (...args) {
    inFlight++;
    this.addEventListener('loadend', finished);
    return send.apply(this, args);
  };
  const fetchFrom = window.fetch;
  window.fetch = function (...args) {
    inFlight++;
    return fetchFrom.apply(this, args).finally(finished);
  };

  // The task store's full sync, as the page's timer runs it: milliseconds from
  // the call until its requests have all been answered and taken in.
  bench.fullSync = () => new Promise((resolve, reject) => {
    const live = [...timers.values()];
    if (live.length !== 1) return reject(new Error(live.length + ' five-minute sync timers in this page, not 1'));
    if (inFlight) return reject(new Error(inFlight + ' requests still in flight'));
    const t0 = now();
    settled = (t1) => { settled = null; resolve(t1 - t0); };
    live[0]();
    if (!inFlight) setTimeout(() => { if (!inFlight && settled) { settled = null; reject(new Error('the sync made no request')); } });
  });
  bench.idle = () => inFlight === 0;

  // Each time the page is shown (at its start while visible, and whenever its
  // window is mapped again), the first frame drawn with the view in it: the
  // frame's callback, then a task after that frame, as for the sign-in paint.
  bench.shows = [];
  const noteShow = () => requestAnimationFrame(function drawn() {
    if (document.visibilityState !== 'visible') return;
    const root = document.getElementById('root');
    if (!root || root.children.length === 0) return requestAnimationFrame(drawn);
    setTimeout(() => bench.shows.push(now()));
  });
  document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'visible') noteShow(); });
  if (document.visibilityState === 'visible') noteShow();
  Object.defineProperty(window, '__ZORVIK_BENCH__', { value: bench });
})();`;

// What the Chromium page has in the program's place: the shell's script
// interface, answered in the page, with the three records kept in the
// origin's local storage, which all its windows share as the program's
// windows share its records. Each command is turned into text and its answer
// parsed from text, as the program's pages do over their pipe; the task
// cache is kept as the text of its message.
export const CHROMIUM_SHELL = `(() => {
  if (window.__ZORVIK__) return;
  const DEFAULTS = {
    auth: { accessToken: null, refreshToken: null, expiresAt: null, user: null, isDemoMode: false },
    preferences: {
      general: { language: 'en', theme: 'system', launchAtLogin: false },
      shortcuts: { quickAdd: 'Control+Option+Command+Space', toggleMainWindow: 'Control+Option+Command+T' },
      notifications: { enabled: true },
      menuBar: { enabled: true, showBadge: true, badgeType: 'today' },
    },
    cache: { taskLists: [], tasks: {}, lastSync: 0 },
  };
  const read = (name) => {
    const text = localStorage.getItem('zorvik-bench-' + name);
    return text === null ? DEFAULTS[name] : JSON.parse(text).args[name];
  };
  const write = (name, message) => localStorage.setItem('zorvik-bench-' + name, message);
  const listeners = new Map();
  let nextId = 1;
  const emit = (event, payload) => {
    for (const l of listeners.values()) if (l.event === event) l.handler({ event, id: nextId++, payload });
  };
  const commands = {
    get_app_version: () => '0.9.1',
    auth_get: () => read('auth'),
    auth_set: (args, message) => write('auth', message),
    auth_clear: () => localStorage.removeItem('zorvik-bench-auth'),
    preferences_get: () => read('preferences'),
    preferences_set: (args, message) => { write('preferences', message); emit('preferences-changed', JSON.parse(message).args.preferences); },
    cache_get: () => read('cache'),
    cache_set: (args, message) => write('cache', message),
    cache_clear: () => localStorage.removeItem('zorvik-bench-cache'),
    'plugin:event|listen': (args) => { listeners.set(args.handler, { event: args.event, handler: handlers.get(args.handler) }); return args.handler; },
    'plugin:event|unlisten': () => null,
  };
  const handlers = new Map();
  let nextHandler = 1;
  const invoke = (cmd, args = {}) => {
    // The text is what goes to the native side; only what the page reads back
    // is parsed again, on the page's side of the road as in the program.
    const message = JSON.stringify({ cmd, args });
    const run = commands[cmd];
    const answer = JSON.stringify((run ? run(args, message) : null) ?? null);
    return Promise.resolve().then(() => JSON.parse(answer));
  };
  const listen = (event, handler) => {
    const id = nextHandler++;
    handlers.set(id, handler);
    return invoke('plugin:event|listen', { event, handler: id }).then(() => () => {
      listeners.delete(id);
      return Promise.resolve();
    });
  };
  Object.defineProperty(window, '__ZORVIK__', { value: Object.freeze({ invoke, listen }) });
})();`;
