import { basename, extname, resolve } from 'node:path';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';
import { readBuildSettings } from './build-settings.ts';
import { pagePolicy } from './build/page-policy.ts';

const settings = readBuildSettings();

// The page is served from the program's own asset table, so every reference
// stays relative ("./assets/...") and the entry chunk is named "main"; chunks
// loaded on demand keep their module's file name (the update client is
// src/lib/updater/index.ts, so it becomes assets/index-<hash>.js).
export default defineConfig({
  base: './',
  plugins: [react(), pagePolicy(process.env.ZORVIK_PROFILE || 'release', settings)],
  define: { __ZORVIK_SETTINGS__: JSON.stringify(settings) },
  resolve: { alias: { '@': resolve(import.meta.dirname, 'src') } },
  server: { host: '127.0.0.1', port: 5173, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    rollupOptions: {
      input: { main: resolve(import.meta.dirname, 'index.html') },
      output: {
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
    include: ['src/**/*.test.{ts,tsx}', 'build/**/*.test.ts'],
    // The machine that runs the suites is shared; a view test that types and
    // clicks can take seconds under load without anything being wrong.
    testTimeout: 20_000,
  },
});
