// The program's URL reader against node's URL (the URL Standard's parser) on
// generated inputs: spellings of the sign-in callback and of other URLs of
// non-special schemes, built from parts that the Standard reads in
// different ways (user information, hosts, ports, dot segments, characters
// it encodes, refuses or drops), then with random characters put in, left
// out or swapped. Every input must read the same way: a URL or not, and then
// the same text form, scheme, host, port and path, and so the same place with
// respect to the callback.
//
//   node tests/url_reader_differential.mjs PROBE [COUNT] [SEED]
//
// PROBE is url_reader_probe; each disagreement is printed, and the exit
// status is 1 when there is any.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { createInterface } from 'node:readline';

// The URL Standard's reference implementation, by the Standard's editors.
const { URL: StandardURL } = createRequire(new URL('../web/package.json', import.meta.url))('whatwg-url');

const [probe, countText = '20000', seedText = '36'] = process.argv.slice(2);
if (!probe) {
  console.error('usage: url_reader_differential.mjs PROBE [COUNT] [SEED]');
  process.exit(2);
}

// A small seeded generator (mulberry32), so that a failure can be run again.
let seed = Number(seedText) >>> 0;
function random() {
  seed = (seed + 0x6d2b79f5) >>> 0;
  let t = seed;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const pick = (list) => list[Math.floor(random() * list.length)];

const SCHEMES = ['zorvik', 'ZORVIK', 'Zorvik', 'zorvik', 'zorvik', 'mailto', 'x-y.z+1', 'zorvik2', '1zorvik', 'zor vik', ''];
const AFTER_SCHEME = ['://', '://', '://', '://', ':/', ':', ':///', ':\\\\', '//', ''];
const USERINFO = ['', '', '', 'a@', '@', ':@', 'a:b@', 'a:b:c@', 'a@b@', 'a:b@c@', 'u s@', 'é@', '%40@', 'evil.example@',
  'oauth@', '[x]@', 'a|^;=@', 'a/b@'];
const HOSTS = ['oauth', 'oauth', 'oauth', 'OAUTH', 'OAuth', '', 'o auth', 'o%20auth', 'o^', 'o|', 'oauthx', 'oaut', 'é',
  'ǅ', 'a.b', '127.0.0.1', '[::1]', '[0:0:0:0:0:0:0:1]', '[::ffff:1.2.3.4]', '[1::]', '[1:2:3:4:5:6:7:8]',
  '[1:2:3:4:5:6:7:8:9]', '[::1', '::1]', '[::1]x', '[]', '[1.2.3.4]', '[::1.2.3.256]', '[::01.2.3.4]', '[12345::]',
  '[::g]', 'x]', 'a%zz', 'oauth.', '%6fauth'];
const PORTS = ['', '', '', ':', ':99', ':0099', ':0', ':65535', ':65536', ':99999999999999999999', ':x', ':1x', '::',
  ':-1', ': 1'];
const PATHS = ['/callback', '/callback', '/callback', '', '/', '/x/../callback', '/./callback', '/%2e%2E/x/%2E/callback',
  '/.%2e/callback', '/callback/..', '/callback/.', '//callback', '/call back', '/call\tback', '/callback\n', '/{a}`^|"<>',
  '/callbackEVIL', '/callback/', '/Callback', '/callback%3Fx', '\\callback', '/a\\b', '/é', '/%', '/..', '/../..//x',
  '/a/b/../../..'];
const QUERIES = ['', '', '?access_token=a&refresh_token=r&expires_in=60', '?', '?a b', '?"<>`\'{}', '?é', '??', '?/../x',
  '?%zz'];
const FRAGMENTS = ['', '', '', '#', '#x#y', '# `<>"', '#é', '#?x', '#/..'];
const NOISE = [' ', '\t', '\n', '\r', '\u0000', '\u0001', '\u001f', '\u007f', '@', ':', '/', '\\', '?', '#', '[', ']', '%',
  '.', '^', '|', '`', '{', '}', '"', '<', '>', 'é', '€', '😀', '0', '9', 'a', 'Z'];
const EDGES = ['', '', '', ' ', '\t', '\u0000', '\u001f \n', '\u00a0'];

function generated() {
  let text = pick(SCHEMES) + pick(AFTER_SCHEME) + pick(USERINFO) + pick(HOSTS) + pick(PORTS) + pick(PATHS)
    + pick(QUERIES) + pick(FRAGMENTS);
  // Some inputs only in part: characters put in, left out or changed.
  const edits = random() < 0.5 ? 0 : 1 + Math.floor(random() * 3);
  for (let i = 0; i < edits; i++) {
    const at = Math.floor(random() * (text.length + 1));
    const kind = random();
    if (kind < 0.5) text = text.slice(0, at) + pick(NOISE) + text.slice(at);
    else if (kind < 0.8) text = text.slice(0, at) + text.slice(at + 1);
    else text = text.slice(0, at) + pick(NOISE) + text.slice(at + 1);
  }
  // No lone surrogate: the program reads UTF-8.
  text = text.replace(/[\ud800-\udfff]/g, 'x');
  return pick(EDGES) + text + pick(EDGES);
}

const SPECIAL = new Set(['ftp', 'file', 'http', 'https', 'ws', 'wss']);

// What a parser of the Standard makes of the input, in the probe's terms.
function standard(input, Parser) {
  let url;
  try {
    url = new Parser(input);
  } catch {
    return { ok: false, form: 'other' };
  }
  const scheme = url.protocol.slice(0, -1);
  const callbackHost = scheme === 'zorvik' && url.hostname.toLowerCase() === 'oauth';
  const form = !callbackHost || !url.href.startsWith('zorvik://')
    ? 'other'
    : url.pathname === '/callback'
      ? 'callback'
      : url.pathname.startsWith('/callback') ? 'lookalike' : 'other';
  return { ok: true, href: url.href, scheme, host: url.hostname, port: url.port, path: url.pathname, form };
}

const count = Number(countText);
const inputs = [
  // The spellings that once escaped the callback's rule.
  'zorvik://a@oauth/callback?access_token=a',
  'zorvik://@oauth/callback',
  'zorvik://oauth:/callback',
  'zorvik://oauth:99/callback',
];
const seen = new Set(inputs);
while (inputs.length < count) {
  const input = generated();
  const scheme = /^[\s\u0000-\u001f]*([a-zA-Z][a-zA-Z0-9+.-]*):/.exec(input)?.[1]?.toLowerCase();
  if (scheme && SPECIAL.has(scheme)) continue;
  if (seen.has(input)) continue;
  seen.add(input);
  inputs.push(input);
}

const child = spawn(probe, [], { stdio: ['pipe', 'pipe', 'inherit'] });
const answers = [];
const lines = createInterface({ input: child.stdout });
lines.on('line', (line) => answers.push(JSON.parse(line)));
child.stdin.end(inputs.map((input) => JSON.stringify(input)).join('\n') + '\n');
const code = await new Promise((resolve) => child.on('close', resolve));
if (code !== 0 || answers.length !== inputs.length) {
  console.error(`the probe ended with ${code} after ${answers.length} of ${inputs.length} answers`);
  process.exit(1);
}

// Node's own parser (ada) is checked too, except where it departs from the
// Standard itself: the ada of node 20 leaves ".." unresolved after a segment
// that starts with a dot and empties the path above the root.
const keys = ['ok', 'href', 'scheme', 'host', 'port', 'path', 'form'];
const differing = (a, b) => keys.filter((key) => (a[key] ?? null) !== (b[key] ?? null));
let disagreements = 0;
let nodeDepartures = 0;
const forms = { callback: 0, lookalike: 0, other: 0, failure: 0 };
inputs.forEach((input, i) => {
  const expected = standard(input, StandardURL);
  const byNode = standard(input, URL);
  const native = answers[i];
  forms[expected.ok ? expected.form : 'failure'] += 1;
  if (differing(expected, byNode).length > 0) nodeDepartures += 1;
  const against = [['URL Standard', expected]];
  if (differing(expected, byNode).length === 0) against.push(['node', byNode]);
  for (const [name, reference] of against) {
    const differs = differing(reference, native);
    if (differs.length === 0) continue;
    disagreements += 1;
    if (disagreements <= 40) {
      console.log(`${JSON.stringify(input)} differs from ${name} in ${differs.join(', ')}:`);
      console.log(`  ${name}: ${JSON.stringify(reference)}`);
      console.log(`  program: ${JSON.stringify(native)}`);
    }
    break;
  }
});
console.log(`${inputs.length} inputs (seed ${seedText}): ${forms.callback} callbacks, ${forms.lookalike} look-alikes,`
  + ` ${forms.other} other URLs, ${forms.failure} not URLs; node's own parser departs from the Standard on`
  + ` ${nodeDepartures}`);
console.log(`${inputs.length - disagreements} passed, ${disagreements} failed`);
process.exit(disagreements === 0 ? 0 : 1);
