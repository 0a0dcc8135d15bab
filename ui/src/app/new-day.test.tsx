import { act, screen, within } from "@testing-library/react";
import { TargetsPage } from "@/features/targets/targets-page";
import type { TimeEntry } from "@/lib/schemas";
import { installFakeShell } from "@/test/fake-shell";
import { makeEntry, makeRunningEntry } from "@/test/fixtures";
import { renderWithClient } from "@/test/render";
import { TrackerPage } from "@/features/tracker/tracker-page";

// Sunday 14 June 2026, the last day of its week, then Monday and Tuesday (an entry already stored
// for Tuesday tells that day's figures from Monday's).
const at = (day: number, h: number, mi: number, s = 0) => new Date(2026, 5, day, h, mi, s);
// Time passes; then what the screens asked for in the render it caused is answered.
async function pass(ms: number) {
  await act(() => vi.advanceTimersByTimeAsync(ms));
  await act(() => vi.advanceTimersByTimeAsync(0));
}

/** A finished entry on a day of June at 08:00 local, `minutes` long. */
const finished = (description: string, day: number, minutes: number) =>
  makeEntry({
    id: description,
    description,
    startedAt: at(day, 8, 0).toISOString(),
    endedAt: at(day, 8, minutes).toISOString(),
    durationSec: minutes * 60,
  });
const sunday = finished("Yakshanba", 14, 60);
const running = makeRunningEntry({ id: "run", description: "Hozir", startedAt: at(14, 23, 57).toISOString() });
const tuesday = finished("Seshanba", 16, 30);

const trackerTotal = () => screen.getByText("Jami").nextElementSibling?.textContent;
const tracked = (title: string) =>
  (screen.getByText(title).closest(".rounded-lg") as HTMLElement).querySelector(".text-2xl")?.textContent;

describe("a window left open across midnight", () => {
  afterEach(() => vi.useRealTimers());

  it("moves the Tracker and the Targets to the new day together, at midnight and after a sleep", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
    vi.setSystemTime(at(14, 23, 58, 30));
    const stored: TimeEntry[] = [sunday, running, tuesday];
    const shell = installFakeShell().answer("list_entries_in_range", (args) =>
      stored.filter((e) => e.startedAt >= String(args.from) && e.startedAt <= String(args.to)),
    );
    renderWithClient(
      <>
        <TrackerPage />
        <TargetsPage />
      </>,
    );
    await pass(0);
    const live = () => screen.getByText("Hozir").closest(".group") as HTMLElement;
    expect(within(live()).getByText("23:57 – 23:58")).toBeInTheDocument();
    expect([trackerTotal(), tracked("Kunlik maqsad"), tracked("Haftalik maqsad")]).toEqual(["1h", "1h", "1h"]);

    // The running row's end is now, minute by minute.
    await pass(60_000);
    expect(within(live()).getByText("23:57 – 23:59")).toBeInTheDocument();

    // Midnight, Sunday to Monday: a new day and a new week for both screens.
    await pass(60_000);
    expect(screen.getByText(/^Bugun hali yozuv yo'q/)).toBeInTheDocument();
    expect([trackerTotal(), tracked("Kunlik maqsad"), tracked("Haftalik maqsad")]).toEqual(["0m", "0m", "30m"]);
    const monday = { from: at(15, 0, 0).toISOString(), to: new Date(2026, 5, 15, 23, 59, 59, 999).toISOString() };
    expect(shell.callsTo("list_entries_in_range")).toEqual(expect.arrayContaining([expect.objectContaining(monday)]));

    // The machine slept to Tuesday morning; no timer has run yet when the window takes the focus.
    vi.setSystemTime(at(16, 9, 0, 10));
    act(() => {
      window.dispatchEvent(new Event("blur"));
      window.dispatchEvent(new Event("focus"));
    });
    await pass(0);
    expect(screen.getByText("Seshanba")).toBeInTheDocument();
    expect([trackerTotal(), tracked("Kunlik maqsad"), tracked("Haftalik maqsad")]).toEqual(["30m", "30m", "30m"]);
  });
});
