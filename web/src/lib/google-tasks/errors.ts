// The failures of the Google Tasks client. Names are spelled out because a
// minified build renames classes.

export class ApiError extends Error {
  readonly statusCode: number | undefined;
  readonly isRetryable: boolean;

  constructor(message: string, statusCode?: number, isRetryable = false) {
    super(message);
    this.name = 'ApiError';
    this.statusCode = statusCode;
    this.isRetryable = isRetryable;
  }
}

export class AuthError extends ApiError {
  constructor(message = 'Authentication required') {
    super(message, 401, false);
    this.name = 'AuthError';
  }
}

/** Google's 429, or its 403 whose reason is a rate limit; `statusCode` is the answer's. */
export class RateLimitError extends ApiError {
  /** Whole seconds from the answer's Retry-After header, when it had one. */
  readonly retryAfter: number | undefined;

  constructor(retryAfter?: number, statusCode = 429) {
    super('Rate limit exceeded', statusCode, true);
    this.name = 'RateLimitError';
    this.retryAfter = retryAfter;
  }
}

export class NetworkError extends ApiError {
  constructor(message = 'Network error') {
    super(message, undefined, true);
    this.name = 'NetworkError';
  }
}
