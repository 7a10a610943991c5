import axios from 'axios';
import type { AxiosError, AxiosInstance, AxiosResponse, InternalAxiosRequestConfig } from 'axios';
import { TASKS_API_BASE_URL } from '../settings';
import { ApiError, AuthError, NetworkError, RateLimitError } from './errors';
import type { Task, TaskFields, TaskList } from './types';

export const REQUEST_TIMEOUT_MS = 30_000;
export const MAX_RETRIES = 3;
export const BASE_RETRY_DELAY_MS = 1_000;
export const RETRYABLE_STATUS_CODES: readonly number[] = [408, 429, 500, 502, 503, 504];
/**
 * The answers after which Google has certainly not carried a request out. A
 * create is re-sent only after one of these (or a rate-limit 403): after a
 * time-out, a lost connection or another 5xx the task may exist already, and
 * a second send would make it twice.
 */
export const NOT_CARRIED_OUT_STATUS_CODES: readonly number[] = [408, 429, 503];
/** The reasons of a 403 that is a rate limit rather than a refusal. */
export const RATE_LIMIT_REASONS: readonly string[] = ['rateLimitExceeded', 'userRateLimitExceeded'];
/** Items asked for on each page of a read; Google's largest page for both reads. */
export const PAGE_SIZE = 100;
/** What Google allows an account: lists, and tasks that are not hidden in one list. */
export const MAX_TASK_LISTS = 2_000;
export const MAX_VISIBLE_TASKS_PER_LIST = 20_000;
/** Every task of an account, hidden ones included, is within this. */
export const MAX_TASKS = 100_000;
/**
 * How often one request may be re-sent with a freshly renewed token. A service
 * that keeps refusing new tokens would otherwise make a request renew forever.
 */
export const MAX_RENEWALS_PER_REQUEST = 2;

/** A request's description as it travels through re-sends. */
type RequestDescription = InternalAxiosRequestConfig & { _retryCount?: number; _renewalCount?: number };

declare module 'axios' {
  interface AxiosRequestConfig {
    /** A create: re-sent only after an answer that says it was not carried out. */
    _createsOnce?: boolean;
  }
}

type TokenRefreshCallback = () => Promise<string | null | undefined>;

interface ParkedRequest {
  resume(token: string): void;
  fail(error: Error): void;
}

export interface GoogleTasksClientOptions {
  /** The API root; Google's own unless a test points the client elsewhere. */
  baseURL?: string;
  /** Replaces the back-off wait, so tests can record waits instead of sitting through them. */
  sleep?: (ms: number) => Promise<void>;
}

interface ServiceErrorBody {
  error?: { message?: unknown; errors?: unknown };
}

interface Page<T> {
  items?: T[];
  nextPageToken?: string;
}

/** Whether an answer is Google's 403 for a rate limit (`error.errors[].reason`). */
function isRateLimit403(status: number | undefined, data: unknown): boolean {
  if (status !== 403) return false;
  const errors = (data as ServiceErrorBody | undefined)?.error?.errors;
  return (
    Array.isArray(errors) &&
    errors.some((entry) => RATE_LIMIT_REASONS.includes(String((entry as { reason?: unknown } | null)?.reason)))
  );
}

/**
 * Whether a create that failed may have been carried out all the same: its
 * answer was lost (a time-out, a dropped connection) or was a server failure
 * that does not say the request was left undone. The caller then reads the
 * list again rather than guess.
 */
export function createMayHaveHappened(failure: unknown): boolean {
  if (!(failure instanceof ApiError) || failure instanceof AuthError || failure instanceof RateLimitError) return false;
  const status = failure.statusCode;
  return status === undefined || (status >= 500 && !NOT_CARRIED_OUT_STATUS_CODES.includes(status));
}

function leadingSeconds(header: unknown): number | undefined {
  const seconds = Number.parseInt(String(header ?? ''), 10);
  return Number.isNaN(seconds) ? undefined : seconds;
}

/** The wait a Retry-After header asks for, in ms, or undefined when it names none. */
function retryAfterWait(header: unknown): number | undefined {
  if (header === undefined || header === null || header === '') return undefined;
  const seconds = leadingSeconds(header);
  if (seconds !== undefined) return seconds * 1000;
  const date = Date.parse(String(header));
  return Number.isNaN(date) ? undefined : Math.max(0, date - Date.now());
}

/** Ids go into the path as one segment each, whatever characters they hold. */
const segment = encodeURIComponent;

/**
 * The Google Tasks REST API, version 1. Retries failed requests with exponential
 * back-off and renews an expired token once for all requests that meet it.
 * Every failure is one of ApiError, AuthError, RateLimitError or NetworkError.
 */
export class GoogleTasksClient {
  readonly client: AxiosInstance;
  tokenRefreshCallback: TokenRefreshCallback | null = null;
  isRefreshing = false;
  refreshSubscribers: ParkedRequest[] = [];
  private readonly sleep: (ms: number) => Promise<void>;

  constructor(options: GoogleTasksClientOptions = {}) {
    this.client = axios.create({
      baseURL: options.baseURL ?? TASKS_API_BASE_URL,
      timeout: REQUEST_TIMEOUT_MS,
      headers: { 'Content-Type': 'application/json' },
    });
    this.sleep = options.sleep ?? ((ms) => new Promise((resolve) => setTimeout(resolve, ms)));
    this.setupInterceptors();
  }

  setAccessToken(token: string): void {
    this.client.defaults.headers.common.Authorization = `Bearer ${token}`;
  }

  clearAccessToken(): void {
    delete this.client.defaults.headers.common.Authorization;
  }

  setTokenRefreshCallback(callback: TokenRefreshCallback): void {
    this.tokenRefreshCallback = callback;
  }

  delay(ms: number): Promise<void> {
    return this.sleep(ms);
  }

  private setupInterceptors(): void {
    this.client.interceptors.response.use(
      (response) => response,
      (error: AxiosError) => this.handleFailure(error),
    );
  }

  private async handleFailure(error: AxiosError): Promise<AxiosResponse> {
    const config = error.config as RequestDescription | undefined;
    if (!config) throw this.transformError(error);
    const status = error.response?.status;
    if (status === 401 && (config._renewalCount ?? 0) < MAX_RENEWALS_PER_REQUEST) {
      return this.handle401Error(config);
    }
    const rateLimited = isRateLimit403(status, error.response?.data);
    let retryable =
      status !== undefined
        ? RETRYABLE_STATUS_CODES.includes(status) || rateLimited
        : error.code === 'ECONNABORTED' || error.code === 'ERR_NETWORK';
    if (config._createsOnce) {
      retryable = status !== undefined && (NOT_CARRIED_OUT_STATUS_CODES.includes(status) || rateLimited);
    }
    const retryCount = config._retryCount ?? 0;
    if (!retryable || retryCount >= MAX_RETRIES) throw this.transformError(error);

    const retry = retryCount + 1;
    config._retryCount = retry;
    const wait = retryAfterWait(error.response?.headers['retry-after']) ?? BASE_RETRY_DELAY_MS * 2 ** (retry - 1);
    console.log(`Retrying request (${retry}/${MAX_RETRIES}) after ${wait}ms`);
    await this.delay(wait);
    // Another request may have renewed the token (or a sign-out cleared it)
    // while this one waited; re-sent with the token of its first attempt, it
    // would meet 401 and renew a second time for one expiry.
    const current = this.client.defaults.headers.common.Authorization;
    if (current) config.headers.set('Authorization', current as string);
    else config.headers.delete('Authorization');
    return this.client.request(config);
  }

  private resend(config: RequestDescription, token: string): Promise<AxiosResponse> {
    config._renewalCount = (config._renewalCount ?? 0) + 1;
    config.headers.Authorization = `Bearer ${token}`;
    return this.client.request(config);
  }

  private async handle401Error(config: RequestDescription): Promise<AxiosResponse> {
    const callback = this.tokenRefreshCallback;
    if (!callback) throw new AuthError('No token refresh callback configured');
    if (this.isRefreshing) {
      return new Promise<AxiosResponse>((resolve, reject) => {
        this.refreshSubscribers.push({
          resume: (token) => resolve(this.resend(config, token)),
          fail: reject,
        });
      });
    }

    this.isRefreshing = true;
    let token: string | null | undefined;
    try {
      token = await callback();
    } catch {
      token = null;
    } finally {
      this.isRefreshing = false;
    }
    const parked = this.refreshSubscribers;
    this.refreshSubscribers = [];
    if (!token) {
      for (const request of parked) request.fail(new AuthError('Token refresh failed'));
      throw new AuthError('Token refresh failed');
    }
    this.setAccessToken(token);
    for (const request of parked) request.resume(token);
    return this.resend(config, token);
  }

  /** Maps any failure of a request onto the client's error kinds. */
  transformError(error: AxiosError): ApiError {
    const response = error.response;
    if (!response) {
      if (error.code === 'ECONNABORTED') return new NetworkError('Request timeout');
      return new NetworkError(error.message || undefined);
    }
    const serviceMessage = (response.data as ServiceErrorBody | undefined)?.error?.message;
    const message =
      (typeof serviceMessage === 'string' && serviceMessage) || error.message || 'An error occurred';
    if (response.status === 401) return new AuthError(message);
    if (response.status === 429 || isRateLimit403(response.status, response.data)) {
      return new RateLimitError(leadingSeconds(response.headers['retry-after']), response.status);
    }
    return new ApiError(message, response.status, RETRYABLE_STATUS_CODES.includes(response.status));
  }

  // Task lists

  /**
   * Reads a collection page after page until Google gives no further token,
   * each page with the same parameters. A token that comes back a second
   * time, or more items (or pages) than Google keeps, ends the read with an
   * error instead of a loop; a failed page fails the whole read.
   */
  private async readAllPages<T>(
    path: string,
    params: Record<string, unknown>,
    what: string,
    withinLimits: (page: readonly T[], total: number) => boolean,
    maxPages: number,
  ): Promise<T[]> {
    const items: T[] = [];
    const seen = new Set<string>();
    let pageToken: string | undefined;
    for (let pages = 1; ; pages += 1) {
      const { data } = await this.client.get<Page<T>>(path, { params: { ...params, pageToken } });
      const page = Array.isArray(data.items) ? data.items : [];
      for (const item of page) items.push(item);
      if (!withinLimits(page, items.length)) throw new ApiError(`Google answered more ${what} than it keeps`);
      pageToken = data.nextPageToken || undefined;
      if (pageToken === undefined) return items;
      if (seen.has(pageToken) || pages >= maxPages) throw new ApiError(`Google's pages of ${what} do not end`);
      seen.add(pageToken);
    }
  }

  async getTaskLists(): Promise<TaskList[]> {
    return this.readAllPages<TaskList>(
      '/users/@me/lists',
      { maxResults: PAGE_SIZE },
      'task lists',
      (_page, total) => total <= MAX_TASK_LISTS,
      MAX_TASK_LISTS,
    );
  }

  async getTaskList(listId: string): Promise<TaskList> {
    const { data } = await this.client.get<TaskList>(`/users/@me/lists/${segment(listId)}`);
    return data;
  }

  async createTaskList(title: string): Promise<TaskList> {
    const { data } = await this.client.post<TaskList>('/users/@me/lists', { title }, { _createsOnce: true });
    return data;
  }

  async updateTaskList(listId: string, title: string): Promise<TaskList> {
    const { data } = await this.client.patch<TaskList>(`/users/@me/lists/${segment(listId)}`, { title });
    return data;
  }

  async deleteTaskList(listId: string): Promise<void> {
    await this.client.delete(`/users/@me/lists/${segment(listId)}`);
  }

  // Tasks

  /** Every task of a list that the filters admit, read page after page. */
  async getTasks(listId: string, showCompleted = false, showHidden = false): Promise<Task[]> {
    let visible = 0;
    return this.readAllPages<Task>(
      `/lists/${segment(listId)}/tasks`,
      { showCompleted, showHidden, maxResults: PAGE_SIZE },
      'tasks',
      (page, total) => {
        visible += page.filter((task) => !task.hidden).length;
        return total <= MAX_TASKS && visible <= MAX_VISIBLE_TASKS_PER_LIST;
      },
      MAX_TASKS,
    );
  }

  async getTask(listId: string, taskId: string): Promise<Task> {
    const { data } = await this.client.get<Task>(`/lists/${segment(listId)}/tasks/${segment(taskId)}`);
    return data;
  }

  async createTask(listId: string, task: TaskFields, parent?: string, previous?: string): Promise<Task> {
    const { data } = await this.client.post<Task>(`/lists/${segment(listId)}/tasks`, task, {
      params: { parent, previous },
      _createsOnce: true,
    });
    return data;
  }

  async updateTask(listId: string, taskId: string, changes: TaskFields): Promise<Task> {
    const { data } = await this.client.patch<Task>(`/lists/${segment(listId)}/tasks/${segment(taskId)}`, changes);
    return data;
  }

  async deleteTask(listId: string, taskId: string): Promise<void> {
    await this.client.delete(`/lists/${segment(listId)}/tasks/${segment(taskId)}`);
  }

  async moveTask(listId: string, taskId: string, parent?: string, previous?: string): Promise<Task> {
    const { data } = await this.client.post<Task>(
      `/lists/${segment(listId)}/tasks/${segment(taskId)}/move`,
      undefined,
      { params: { parent: parent || undefined, previous: previous || undefined } },
    );
    return data;
  }

  async clearCompletedTasks(listId: string): Promise<void> {
    await this.client.post(`/lists/${segment(listId)}/clear`);
  }

  // Composite methods

  completeTask(listId: string, taskId: string): Promise<Task> {
    return this.updateTask(listId, taskId, { status: 'completed', completed: new Date().toISOString() });
  }

  uncompleteTask(listId: string, taskId: string): Promise<Task> {
    return this.updateTask(listId, taskId, { status: 'needsAction' });
  }

  async getSubtasks(listId: string, parentId: string): Promise<Task[]> {
    const tasks = await this.getTasks(listId, true, false);
    return tasks.filter((task) => task.parent === parentId);
  }

  /** Creates a sub-task after `previous`, or first among the parent's sub-tasks without it. */
  createSubtask(listId: string, parentId: string, task: TaskFields, previous?: string): Promise<Task> {
    return this.createTask(listId, task, parentId, previous);
  }

  /**
   * Moves a task with its sub-tasks into another list, first among its top-level
   * tasks, through Google's own move. One request, so the task is never in both
   * lists nor in neither: either everything arrives or nothing changed.
   */
  async moveTaskToList(fromListId: string, taskId: string, toListId: string): Promise<Task> {
    const { data } = await this.client.post<Task>(
      `/lists/${segment(fromListId)}/tasks/${segment(taskId)}/move`,
      undefined,
      { params: { destinationTasklist: toListId } },
    );
    return data;
  }
}

/** The page's one client, shared by the sign-in store and the task store. */
export const googleTasksClient = new GoogleTasksClient();
