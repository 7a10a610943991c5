import type { SetTaskState } from './task-store-types';

/**
 * One piece of the store's asynchronous work (a sync, a list load, an edit):
 * its writes reach the store only while no `reset` has run since it began.
 */
export interface StoreWork {
  set: SetTaskState;
  /** False once a reset has run since the work began; its results then belong to the former account. */
  isCurrent: () => boolean;
}

export interface StoreGeneration {
  /** Starts a new generation: every piece of work begun before it writes nothing more. */
  advance: () => void;
  begin: () => StoreWork;
}

// A reset is the sign-out: a sync or an edit that is still waiting for the
// service then belongs to the account that left, and its answer must not fill
// the emptied store (nor, through the sync's cache write, every other window).
export function createGeneration(set: SetTaskState): StoreGeneration {
  let current = 0;
  return {
    advance: () => {
      current += 1;
    },
    begin: () => {
      const started = current;
      const isCurrent = () => started === current;
      return {
        isCurrent,
        set: (partial) => {
          if (isCurrent()) set(partial);
        },
      };
    },
  };
}
