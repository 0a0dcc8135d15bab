import { act, renderHook } from "@testing-library/react";
import { todayRange } from "@/features/timer/today";
import { useElapsedSeconds } from "@/features/timer/use-elapsed-seconds";

describe("todayRange", () => {
  it("spans the local day of the clock", () => {
    vi.useFakeTimers({ now: new Date(2026, 5, 10, 0, 30) });
    const { from, to } = todayRange();
    vi.useRealTimers();
    expect(from).toEqual(new Date(2026, 5, 10, 0, 0, 0, 0));
    expect(to).toEqual(new Date(2026, 5, 10, 23, 59, 59, 999));
  });
});

describe("useElapsedSeconds", () => {
  afterEach(() => vi.useRealTimers());

  it("counts whole seconds from the start, restarts on a new start and stops without one", () => {
    vi.useFakeTimers({ now: 1_000_000 });
    const { result, rerender } = renderHook(({ start }) => useElapsedSeconds(start), {
      initialProps: { start: 1_000_000 - 1_500 } as { start: number | null },
    });
    expect(result.current).toBe(1);
    act(() => vi.advanceTimersByTime(1_000));
    expect(result.current).toBe(2);
    rerender({ start: Date.now() + 2_000 });
    expect(result.current).toBe(0);
    act(() => vi.advanceTimersByTime(3_000));
    expect(result.current).toBe(1);
    rerender({ start: null });
    expect(result.current).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });
});
