import { useState } from 'react';
import type { ZorvikApi } from './api-types';
import { createMockApi } from './mock-api';
import { nativeApi } from './native-api';
import { hasShell } from './shell';

declare global {
  interface Window {
    /** An API object that a test harness or an embedding page may provide. */
    api?: ZorvikApi;
  }
}

/** Whether the page runs inside the desktop shell. */
export function isNativeShell(): boolean {
  return hasShell();
}

/**
 * Chooses the API object for this page: the native one inside the shell, else a
 * page-provided `window.api`, else the mock (with a console warning).
 */
export function resolveApi(): ZorvikApi {
  if (isNativeShell()) return nativeApi;
  if (typeof window !== 'undefined' && window.api !== undefined) return window.api;
  console.warn('No API available, using mock API');
  // The mock deliberately lacks the `auth` group: outside the shell there is no
  // sign-in record, and callers already treat a failing `auth` call as signed out.
  return createMockApi() as ZorvikApi;
}

let shared: ZorvikApi | undefined;

/** The page's one API object, for stores and other plain code. */
export function getApi(): ZorvikApi {
  shared ??= resolveApi();
  return shared;
}

/** The page's one API object, for views; it stays the same for the view's life. */
export function useApi(): ZorvikApi {
  const [api] = useState(getApi);
  return api;
}

/** Forgets the page's API object so that the next `getApi` chooses again. For tests only. */
export function resetApiForTests(): void {
  shared = undefined;
}
