export {
  BASE_RETRY_DELAY_MS,
  createMayHaveHappened,
  GoogleTasksClient,
  googleTasksClient,
  MAX_RETRIES,
  RETRYABLE_STATUS_CODES,
} from './client';
export type { GoogleTasksClientOptions } from './client';
export { ApiError, AuthError, NetworkError, RateLimitError } from './errors';
export type { Task, TaskFields, TaskList, TaskStatus } from './types';
export { fetchUserInfo } from './user-info';
