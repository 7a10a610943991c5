import { defineConfig } from 'vitest/config';
import { testJobs } from '../../scripts/test-jobs.mjs';

// Browser tests: the built page in headless Chromium. Run with `make test-browser`.
// Each test file starts a Chromium of its own (about 1 GiB with its pages), so
// the files run side by side only as far as the machine's idle cores and free
// memory carry them, and four at most. The limits only catch a hang: on a
// machine that other builds keep busy a test takes several times as long.
export default defineConfig({
  root: `${import.meta.dirname}/..`,
  test: {
    include: ['e2e/**/*.e2e.ts'],
    environment: 'node',
    globalSetup: ['e2e/global-setup.ts'],
    maxWorkers: testJobs({ perJobMiB: 1024, most: 4 }),
    testTimeout: 180_000,
    hookTimeout: 180_000,
    expect: { poll: { timeout: 30_000 } },
  },
});
