// Failures are logged by their message only: an HTTP failure object can carry
// the request with its Authorization header, and tokens never reach the console.
export function describeFailure(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  return typeof failure === 'string' ? failure : 'Unknown error';
}

/** Writes the store's console line: a fixed text ending in ":" followed by the failure. */
export function logFailure(consoleText: string, failure: unknown): void {
  console.error(consoleText, describeFailure(failure));
}
