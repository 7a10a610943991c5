import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { useDebouncedCallback } from './use-debounced-callback';

describe('useDebouncedCallback', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('runs once, 500 ms after the last call, with the last arguments', () => {
    const save = vi.fn();
    const { result } = renderHook(() => useDebouncedCallback(save, 500));
    act(() => {
      result.current('a');
      vi.advanceTimersByTime(300);
      result.current('ab');
      vi.advanceTimersByTime(499);
    });
    expect(save).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(save).toHaveBeenCalledExactlyOnceWith('ab');
  });

  it('flushes a pending call when the component goes away and drops a cancelled one', () => {
    const save = vi.fn();
    const first = renderHook(() => useDebouncedCallback(save, 500));
    act(() => first.result.current('kept'));
    first.unmount();
    expect(save).toHaveBeenCalledExactlyOnceWith('kept');

    const second = renderHook(() => useDebouncedCallback(save, 500));
    act(() => {
      second.result.current('dropped');
      second.result.current.cancel();
    });
    second.unmount();
    act(() => vi.runAllTimers());
    expect(save).toHaveBeenCalledTimes(1);
  });
});
