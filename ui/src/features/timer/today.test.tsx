import { QueryClientProvider } from "@tanstack/react-query";
import { act, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { todayRange, useTodayEntries } from "@/features/timer/today";
import { useElapsedSeconds } from "@/features/timer/use-elapsed-seconds";
import { installFakeShell } from "@/test/fake-shell";
import { createTestQueryClient } from "@/test/render";

describe("todayRange", () => {
  it("spans the local day of the date", () => {
    const { from, to } = todayRange(new Date(2026, 5, 10, 0, 30));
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

describe("useTodayEntries", () => {
  it("yields an empty list without the shell and asks for today's local range with the shell", async () => {
    const wrapper = ({ children }: { children: ReactNode }) => (
      <QueryClientProvider client={createTestQueryClient()}>{children}</QueryClientProvider>
    );
    const absent = renderHook(() => useTodayEntries(), { wrapper });
    await vi.waitFor(() => expect(absent.result.current.data).toEqual([]));

    const shell = installFakeShell().answer("list_entries_in_range", []);
    const present = renderHook(() => useTodayEntries(), { wrapper });
    await vi.waitFor(() => expect(present.result.current.isSuccess).toBe(true));
    const { from, to } = todayRange(new Date());
    expect(shell.callsTo("list_entries_in_range")).toEqual([
      { from: from.toISOString(), to: to.toISOString(), limit: 100 },
    ]);
  });
});
