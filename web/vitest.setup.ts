import '@testing-library/jest-dom/vitest';
import { configure } from '@testing-library/react';
import { options } from 'preact';
import { vi } from 'vitest';
import './src/lib/auto-focus';

// Preact runs effects after the next frame, which jsdom only has as a 35 ms
// timer; much of what the views do after a render (a sync, a select()) would
// then wait on that timer and on polling that some tests fake. Here the
// effects run right after the render's commit instead, as under React's act().
options.requestAnimationFrame = (flush) => queueMicrotask(flush);

// Waits on a condition (waitFor, findBy..., vi.waitFor) give up after a second
// by default, which a render on a machine busy with other builds can take
// without anything being wrong; their limit only catches a condition that never
// comes, so it is as generous as the tests' own.
const WAIT_LIMIT_MS = 15_000;
configure({ asyncUtilTimeout: WAIT_LIMIT_MS });
const waitFor = vi.waitFor;
vi.waitFor = (callback, limits) =>
  waitFor(callback, typeof limits === 'number' ? limits : { timeout: WAIT_LIMIT_MS, ...limits });
