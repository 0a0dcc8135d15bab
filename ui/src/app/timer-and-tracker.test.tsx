import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { App } from "@/app/app";
import { timerDefaults, useTimerStore } from "@/features/timer/timer-store";
import type { TimeEntry } from "@/lib/schemas";
import { rendersDuring } from "@/test/commits";
import { installFakeShell } from "@/test/fake-shell";
import { makeEntry, makeRunningEntry } from "@/test/fixtures";
import { FILE_FAULT_TEXT, type FileFault } from "@/lib/file-fault";

// The timer bar and the Tracker in one frame, as a person sees them.
describe("timer bar over the Tracker", () => {
  beforeEach(() => useTimerStore.setState(timerDefaults));

  it("after a refused stop of an entry deleted elsewhere, no longer lists it as running", async () => {
    const running = makeRunningEntry({ id: "R", description: "Hozir", startedAt: new Date().toISOString() });
    const finished = makeEntry({ id: "F", description: "Dizayn", startedAt: new Date().toISOString() });
    const state = { entries: [running, finished], running: running as TimeEntry | null };
    const shell = installFakeShell()
      .answer("list_entries_in_range", () => state.entries)
      .answer("list_projects", [])
      .answer("get_running_entry", () => state.running)
      .reject("stop_timer", { code: "NOT_FOUND", message: "Yozuv topilmadi" });
    window.history.replaceState(null, "", "/#/tracker");
    render(<App />);
    const row = (text: string) => screen.getByText(text).closest(".group") as HTMLElement;
    expect(within(await waitFor(() => row("Hozir"))).getByText("…")).toBeInTheDocument();
    const stop = await screen.findByRole("button", { name: "Timer'ni to'xtatish" });

    // Another window deletes the running entry.
    state.entries = [finished];
    state.running = null;
    await userEvent.click(stop);

    expect(await screen.findByRole("alert")).toHaveTextContent("Timer'ni to'xtatib bo'lmadi");
    expect(screen.getByRole("button", { name: "Timer'ni boshlash" })).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByText("Hozir")).not.toBeInTheDocument());
    expect(row("Dizayn")).toBeInTheDocument();
    expect(shell.inputsTo("stop_timer")).toEqual([{ entryId: "R" }]);
  });

  it("draws again each second only the clock and the dot, and at a minute's turn the running row's span", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
    try {
      vi.setSystemTime(new Date(2026, 5, 10, 9, 41, 56));
      const running = makeRunningEntry({
        id: "R",
        description: "Hozir",
        startedAt: new Date(2026, 5, 10, 9, 0).toISOString(),
      });
      const done = makeEntry({ id: "F", description: "Dizayn", startedAt: new Date(2026, 5, 10, 8, 0).toISOString() });
      installFakeShell()
        .answer("list_entries_in_range", [running, done])
        .answer("list_projects", [])
        .answer("get_running_entry", running);
      window.history.replaceState(null, "", "/#/tracker");
      render(<App />);
      await act(() => vi.advanceTimersByTimeAsync(500));
      expect(screen.getByText("09:00 \u2013 09:41")).toBeInTheDocument();
      expect(screen.getByTestId("timer-clock")).toHaveTextContent("00:41:56");

      const second = await rendersDuring(() => act(() => vi.advanceTimersByTimeAsync(1_000)));
      expect(screen.getByTestId("timer-clock")).toHaveTextContent("00:41:57");
      expect(second.sort()).toEqual(["RunningDot", "TimerClock"]);

      const minute = await rendersDuring(() => act(() => vi.advanceTimersByTimeAsync(3_000)));
      expect(screen.getByText("09:00 \u2013 09:42")).toBeInTheDocument();
      expect(new Set(minute)).toEqual(new Set(["RunningDot", "TimerClock", "RunningSpan"]));
    } finally {
      vi.useRealTimers();
    }
  });

  it("reads the running entry and the list again when the window takes the focus", async () => {
    const ours = makeRunningEntry({
      id: "A",
      description: "Bizniki",
      startedAt: new Date(Date.now() - 600_000).toISOString(),
    });
    const state = { entries: [ours], running: ours as TimeEntry | null };
    installFakeShell()
      .answer("list_entries_in_range", () => state.entries)
      .answer("list_projects", [])
      .answer("get_running_entry", () => state.running);
    window.history.replaceState(null, "", "/#/tracker");
    render(<App />);
    const field = screen.getByPlaceholderText("Nima ustida ishlayapsiz?");
    await waitFor(() => expect(field).toHaveValue("Bizniki"));

    // Another window on the same folder starts an entry, which ends this one.
    const theirs = makeRunningEntry({
      id: "B",
      description: "Boshqa oyna",
      startedAt: new Date(Date.now() - 300_000).toISOString(),
    });
    state.entries = [theirs, { ...ours, endedAt: theirs.startedAt, durationSec: 300 }];
    state.running = theirs;
    act(() => {
      window.dispatchEvent(new Event("blur"));
      window.dispatchEvent(new Event("focus"));
    });

    await waitFor(() => expect(field).toHaveValue("Boshqa oyna"));
    expect(screen.getByText(/^00:05:/)).toBeInTheDocument();
    const row = (text: string) => screen.getByText(text).closest(".group") as HTMLElement;
    await waitFor(() => expect(within(row("Bizniki")).getByText("5m")).toBeInTheDocument());
    expect(within(row("Boshqa oyna")).getByText("…")).toBeInTheDocument();
  });

  it("says once, in a notice that stays, that the data file takes no change, and stops counting", async () => {
    const running = makeRunningEntry({ id: "R", description: "Hozir", startedAt: new Date().toISOString() });
    const finished = makeEntry({ id: "F", description: "Dizayn", startedAt: new Date().toISOString() });
    const refusal = { code: "DATABASE", message: "Database xatosi", cause: "FILE_READ_ONLY" };
    const shell = installFakeShell()
      .answer("list_entries_in_range", [running, finished])
      .answer("list_projects", [])
      .answer("get_running_entry", running)
      .reject("stop_timer", refusal)
      .reject("delete_entry", refusal);
    window.history.replaceState(null, "", "/#/tracker");
    render(<App />);
    const row = (text: string) => screen.getByText(text).closest(".group") as HTMLElement;
    await userEvent.click(await screen.findByRole("button", { name: "Timer'ni to'xtatish" }));

    const notice = await screen.findByText(FILE_FAULT_TEXT.FILE_READ_ONLY.advice);
    expect(notice.closest("[role=alert]")).toHaveTextContent(FILE_FAULT_TEXT.FILE_READ_ONLY.title);
    // The bar keeps the stop asked for; the list, read again, shows the entry as the file has it.
    expect(screen.getByRole("button", { name: "Timer'ni boshlash" })).toBeInTheDocument();
    expect(screen.getByText("00:00:00")).toBeInTheDocument();
    await waitFor(() => expect(shell.callsTo("list_entries_in_range").length).toBeGreaterThan(1));
    expect(within(row("Hozir")).getByText("…")).toBeInTheDocument();

    // A refused delete is told by the same notice, which is not said twice.
    await userEvent.hover(row("Dizayn"));
    await userEvent.click(within(row("Dizayn")).getByRole("button", { name: "O'chirish" }));
    await waitFor(() => expect(shell.callsTo("delete_entry")).toHaveLength(1));
    expect(screen.getAllByText(FILE_FAULT_TEXT.FILE_READ_ONLY.advice)).toHaveLength(1);
  });

  // The Tracker with nothing running, whose start the file refuses for `cause`; one start made.
  async function refusedStart(cause: FileFault) {
    const shell = installFakeShell()
      .answer("list_entries_in_range", [])
      .answer("list_projects", [])
      .answer("get_running_entry", null)
      .reject("start_timer", { code: "DATABASE", message: "Database xatosi", cause });
    window.history.replaceState(null, "", "/#/tracker");
    render(<App />);
    await userEvent.click(await screen.findByRole("button", { name: "Timer'ni boshlash" }));
    return shell;
  }

  it.each(Object.keys(FILE_FAULT_TEXT) as FileFault[])("names the fault %s and what to do about it", async (cause) => {
    await refusedStart(cause);
    const alerts = await screen.findAllByRole("alert");
    expect(alerts.map((a) => a.textContent)).toEqual([
      FILE_FAULT_TEXT[cause].title,
      FILE_FAULT_TEXT[cause].title + FILE_FAULT_TEXT[cause].advice,
    ]);
  });

  it.each([
    ["FILE_READ_ONLY", false],
    ["DISK_FULL", false],
    ["FILE_REPLACED", true],
  ] as [FileFault, boolean][])("after %s, the next change taken keeps the notice: %s", async (cause, stays) => {
    const shell = await refusedStart(cause);
    await screen.findByText(FILE_FAULT_TEXT[cause].advice);

    shell.answer("start_timer", makeRunningEntry({ id: "N", startedAt: new Date().toISOString() }));
    await userEvent.click(await screen.findByRole("button", { name: "Timer'ni boshlash" }));
    await screen.findByRole("button", { name: "Timer'ni to'xtatish" });
    expect(screen.queryByText(FILE_FAULT_TEXT[cause].advice) !== null).toBe(stays);
  });
});
