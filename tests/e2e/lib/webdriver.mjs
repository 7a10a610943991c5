// A small W3C WebDriver client over fetch, enough for WebKitWebDriver and the
// roads: sessions, browsing contexts, scripts, elements, keys and screenshots.

async function call(base, method, path, body) {
  const answer = await fetch(base + path, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const parsed = await answer.json().catch(() => ({}));
  const value = parsed.value;
  if (!answer.ok || (value && typeof value === 'object' && 'error' in value)) {
    throw new Error(`WebDriver ${method} ${path}: ${value?.error ?? answer.status}: ${value?.message ?? ''}`);
  }
  return value;
}

// The W3C web element identifier, the key under which a found element's reference comes.
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export async function newSession(base, capabilities) {
  const value = await call(base, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } });
  return new Session(base, value.sessionId);
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  cmd(method, path, body) {
    return call(this.base, method, `/session/${this.id}${path}`, body);
  }

  quit() {
    return call(this.base, 'DELETE', `/session/${this.id}`);
  }

  setScriptTimeout(ms) {
    return this.cmd('POST', '/timeouts', { script: ms });
  }

  handles() {
    return this.cmd('GET', '/window/handles');
  }

  switchTo(handle) {
    return this.cmd('POST', '/window', { handle });
  }

  url() {
    return this.cmd('GET', '/url');
  }

  execute(script, ...args) {
    return this.cmd('POST', '/execute/sync', { script, args });
  }

  executeAsync(script, ...args) {
    return this.cmd('POST', '/execute/async', { script, args });
  }

  async find(css) {
    const found = await this.cmd('POST', '/elements', { using: 'css selector', value: css });
    return found.map((e) => e[ELEMENT]);
  }

  click(element) {
    return this.cmd('POST', `/element/${element}/click`, {});
  }

  type(element, text) {
    return this.cmd('POST', `/element/${element}/value`, { text });
  }

  // A PNG of the current browsing context's viewport.
  async screenshot() {
    return Buffer.from(await this.cmd('GET', '/screenshot'), 'base64');
  }
}
