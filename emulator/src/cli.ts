import { readFileSync } from 'node:fs';
import { parseArgs } from 'node:util';
import { startEmulator } from './server.ts';
import type { Seed } from './state.ts';

// zorvik-emulator [--port N] [--host 127.0.0.1] [--seed file.json]
// Prints the emulator's origin on the first line of standard output once it
// listens, so a test can start it on port 0 and read where it went.

const { values } = parseArgs({
  options: {
    port: { type: 'string', default: '8787' },
    host: { type: 'string', default: '127.0.0.1' },
    seed: { type: 'string' },
  },
});

const port = Number(values.port);
if (!Number.isInteger(port) || port < 0 || port > 65535) {
  console.error(`Not a port: ${values.port}`);
  process.exit(2);
}
const seed = values.seed ? (JSON.parse(readFileSync(values.seed, 'utf8')) as Seed) : undefined;
const emulator = await startEmulator({ port, host: values.host, seed });
console.log(emulator.url);

const stop = () => {
  emulator.close().then(() => process.exit(0), () => process.exit(1));
};
process.on('SIGINT', stop);
process.on('SIGTERM', stop);
