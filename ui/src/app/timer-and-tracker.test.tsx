import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { App } from "@/app/app";
import { timerDefaults, useTimerStore } from "@/features/timer/timer-store";
import type { TimeEntry } from "@/lib/schemas";
import { installFakeShell } from "@/test/fake-shell";
import { makeEntry, makeRunningEntry } from "@/test/fixtures";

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
});
