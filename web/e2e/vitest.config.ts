import { defineConfig } from 'vitest/config';

// Browser tests: the built page in headless Chromium. Run with `make test-browser`.
export default defineConfig({
  root: `${import.meta.dirname}/..`,
  test: {
    include: ['e2e/**/*.e2e.ts'],
    environment: 'node',
    globalSetup: ['e2e/global-setup.ts'],
    // The limits only catch a hang: on a machine shared by several builds and
    // browsers a whole window's road takes many times what it takes alone.
    testTimeout: 120_000,
    hookTimeout: 180_000,
  },
});
