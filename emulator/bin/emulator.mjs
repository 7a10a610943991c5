#!/usr/bin/env node
// Starts the emulator from its TypeScript sources: node emulator/bin/emulator.mjs --port 0
import { register } from 'tsx/esm/api';

register();
await import('../src/cli.ts');
