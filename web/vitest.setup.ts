import '@testing-library/jest-dom/vitest';
import { options } from 'preact';
import './src/lib/auto-focus';

// Preact runs effects after the next frame, which jsdom only has as a 35 ms
// timer; much of what the views do after a render (a sync, a select()) would
// then wait on that timer and on polling that some tests fake. Here the
// effects run right after the render's commit instead, as under React's act().
options.requestAnimationFrame = (flush) => queueMicrotask(flush);
