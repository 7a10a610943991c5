import { basename, extname, resolve } from 'node:path';
import { defineConfig } from 'vitest/config';
import { testJobs } from '../scripts/test-jobs.mjs';
import { readBuildSettings } from './build-settings.ts';
import { pagePolicy } from './build/page-policy.ts';

const settings = readBuildSettings();

// The interface is written against React's API and types, and built with
// Preact's compatibility layer in React's place: the same components on a
// library a tenth the size of React DOM, which every window's page parses, runs
// and keeps in memory. The tests resolve the same way, so they exercise what
// ships. JSX takes the automatic runtime from tsconfig ("react-jsx"), so it
// imports react/jsx-runtime and lands on Preact's.
const preactCompat = [
  { find: /^react$/, replacement: 'preact/compat' },
  { find: /^react-dom$/, replacement: 'preact/compat' },
  { find: /^react-dom\/client$/, replacement: 'preact/compat/client' },
  { find: /^react-dom\/test-utils$/, replacement: 'preact/test-utils' },
  { find: /^react\/jsx-runtime$/, replacement: 'preact/compat/jsx-runtime' },
  { find: /^react\/jsx-dev-runtime$/, replacement: 'preact/compat/jsx-dev-runtime' },
  // react-i18next takes useSyncExternalStore from React's shim package, which
  // only hands on React's own.
  { find: /^use-sync-external-store\/shim$/, replacement: 'preact/compat' },
];

// The page is served from the program's own asset table, so every reference
// stays relative ("./assets/...") and the entry chunk is named "main"; chunks
// loaded on demand keep their module's file name (the update client is
// src/lib/updater/index.ts, so it becomes assets/index-<hash>.js).
export default defineConfig({
  base: './',
  plugins: [pagePolicy(process.env.ZORVIK_PROFILE || 'release', settings)],
  define: { __ZORVIK_SETTINGS__: JSON.stringify(settings) },
  resolve: {
    alias: [{ find: '@', replacement: resolve(import.meta.dirname, 'src') }, ...preactCompat],
    // What the page build picks anyway; the tests' resolution would take the
    // CommonJS builds of packages without an export map (dnd-kit), which
    // require React itself past the aliases.
    mainFields: ['browser', 'module', 'jsnext:main', 'jsnext'],
  },
  server: { host: '127.0.0.1', port: 5173, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    rollupOptions: {
      input: { main: resolve(import.meta.dirname, 'index.html') },
      output: {
        // The translations hold Chinese text. One character above U+00FF makes
        // the engine keep the whole script's source as UTF-16, twice its size,
        // in every window's page; written as \u escapes it stays Latin-1.
        charset: 'ascii',
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: (chunk) =>
          chunk.facadeModuleId
            ? `assets/${basename(chunk.facadeModuleId, extname(chunk.facadeModuleId))}-[hash].js`
            : 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
      },
    },
  },
  test: {
    environment: 'jsdom',
    globals: true,
    setupFiles: ['./vitest.setup.ts'],
    // Packages that import React run through the same aliases instead of
    // loading React itself from node_modules; user-event and the DOM testing
    // library with them, so that user-event's events go through the one DOM
    // testing library that Testing Library for React wraps in act().
    server: {
      deps: {
        inline: [
          '@testing-library/react',
          '@testing-library/user-event',
          '@testing-library/dom',
          'zustand',
          'react-i18next',
          /@dnd-kit\//,
          'react-day-picker',
        ],
      },
    },
    include: ['src/**/*.test.{ts,tsx}', 'build/**/*.test.ts'],
    // The machine that runs the suites is shared; a view test that types and
    // clicks can take seconds under load without anything being wrong, so the
    // limits only catch a hang, and the workers (jsdom each) are as many as
    // the idle cores and the free memory carry.
    maxWorkers: testJobs({ perJobMiB: 768 }),
    testTimeout: 60_000,
    hookTimeout: 60_000,
    expect: { poll: { timeout: 15_000 } },
  },
});
