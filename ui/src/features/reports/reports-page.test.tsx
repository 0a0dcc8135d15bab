import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { vi } from "vitest";
import { installFakeShell } from "@/test/fake-shell";
import { makeEntry, makeProject, makeRunningEntry } from "@/test/fixtures";
import { renderWithClient } from "@/test/render";
import { hourTicks } from "./report-chart";
import { ReportsPage } from "./reports-page";

// Gives the chart's box a size, which jsdom never lays out.
class SizedObserver {
  constructor(private readonly callback: ResizeObserverCallback) {}
  observe(target: Element) {
    const entry = { target, contentRect: { width: 800, height: 256 } } as unknown as ResizeObserverEntry;
    this.callback([entry], this as unknown as ResizeObserver);
  }
  unobserve() {}
  disconnect() {}
}

const NOW = new Date("2026-06-10T07:00:00.000Z"); // 12:00 local in Tashkent

beforeEach(() => {
  vi.useFakeTimers({ now: NOW, toFake: ["Date"] });
  vi.stubGlobal("ResizeObserver", SizedObserver);
  vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(800);
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(256);
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function shellWith(entries: unknown[]) {
  const alpha = makeProject({ id: "a", name: "Alpha", color: "#112233", isArchived: true });
  const beta = makeProject({ id: "b", name: "Beta", color: "#445566" });
  return installFakeShell().answer("list_projects", [beta, alpha]).answer("list_entries_in_range", entries);
}

const shareRows = () =>
  screen.getAllByRole("listitem").map((li) =>
    within(li)
      .getAllByText(/./)
      .map((el) => el.textContent),
  );

describe("Reports screen", () => {
  it("sums finished entries by local day and project, with shares", async () => {
    const shell = shellWith([
      makeRunningEntry({ id: "r", projectId: "b", startedAt: "2026-06-10T06:00:00.000Z" }),
      makeEntry({ id: "1", projectId: "a", startedAt: "2026-06-10T05:00:00.000Z", durationSec: 5400 }),
      makeEntry({ id: "2", projectId: "b", startedAt: "2026-06-09T19:30:00.000Z", durationSec: 1800 }),
      makeEntry({ id: "3", projectId: null, startedAt: "2026-06-05T05:00:00.000Z", durationSec: 600 }),
    ]);
    const { container } = renderWithClient(<ReportsPage />);

    await screen.findByText("Alpha");
    expect(screen.getByText("2h 10m")).toBeInTheDocument(); // period total, running entry left out
    expect(shareRows()).toEqual([
      ["Alpha", "1h 30m", "69%"],
      ["Beta", "30m", "23%"],
      ["Loyihasiz", "10m", "8%"],
    ]);
    expect(shell.callsTo("list_entries_in_range")).toEqual([
      { from: "2026-06-03T19:00:00.000Z", to: "2026-06-10T18:59:59.999Z", limit: 5000 },
    ]);
    // Every day has its bar; the tallest day (2h) reaches the top of the hours axis.
    const bars = () => container.querySelectorAll('[data-chart="bars"] path');
    await waitFor(() => expect(bars()).toHaveLength(7));
    const gridLines = container.querySelectorAll('[data-chart="grid"] line');
    expect(gridLines).toHaveLength(5);
    gridLines.forEach((line) => {
      expect(line).toHaveAttribute("stroke-dasharray", "3 3");
      expect(line.getAttribute("y1")).toBe(line.getAttribute("y2")); // horizontal only
    });
    const hours = [...container.querySelectorAll('[data-chart="hours"] text')].map((t) => t.textContent);
    expect(hours).toEqual(["0h", "0.5h", "1h", "1.5h", "2h"]);
    const days = [...container.querySelectorAll('[data-chart="days"] text')].map((t) => t.textContent);
    expect(days).toEqual(["Pa 4", "Ju 5", "Sh 6", "Yak 7", "Du 8", "Se 9", "Ch 10"]);
    const topOf = (bar: Element) => Number(/^M[\d.]+,[\d.]+V([\d.]+)/.exec(bar.getAttribute("d") ?? "")?.[1]);
    const gridTop = Number(gridLines[4].getAttribute("y1"));
    expect(topOf(bars()[6])).toBeCloseTo(gridTop + 4); // below its rounded corner
    expect(bars()[5].getAttribute("d")).toMatch(/^M[\d.]+,([\d.]+)V\1/); // an empty day: no height
    expect(screen.getByRole("button", { name: "CSV eksport (keyingi iteratsiya)" })).toBeDisabled();

    // Hovering the last day's column shades it and tips its label and time; leaving hides both.
    const chart = container.querySelector('[data-chart="grid"]')?.closest("[aria-hidden]") as Element;
    fireEvent.mouseMove(chart, { clientX: 780, clientY: 100 });
    const tip = container.querySelector('[data-chart="tip"] .font-medium');
    expect(tip).toHaveTextContent("Ch 10");
    expect(tip?.parentElement).toHaveClass("rounded-md border bg-popover px-3 py-2 text-xs shadow-md");
    expect(tip?.nextElementSibling).toHaveTextContent("2h");
    const cursor = container.querySelector('[data-chart="cursor"]');
    expect(cursor).toHaveAttribute("fill", "hsl(var(--secondary))");
    expect(Number(cursor?.getAttribute("x")) + Number(cursor?.getAttribute("width"))).toBeCloseTo(792);
    fireEvent.mouseLeave(chart);
    expect(container.querySelector('[data-chart="tip"], [data-chart="cursor"]')).toBeNull();
  });

  it("switches period with its own range and one bar per day", async () => {
    const user = userEvent.setup();
    const shell = shellWith([]);
    const { container } = renderWithClient(<ReportsPage />);
    await screen.findByText("Bu davrda yozuv yo'q.");
    expect(screen.getByText("0m")).toBeInTheDocument();

    await user.click(screen.getByRole("button", { name: "90 kun" }));
    await waitFor(() => expect(shell.callsTo("list_entries_in_range")).toHaveLength(2));
    expect(shell.callsTo("list_entries_in_range")[1]).toMatchObject({ from: "2026-03-12T19:00:00.000Z" });
    await waitFor(() => expect(container.querySelectorAll('[data-chart="bars"] path')).toHaveLength(90));
    // 90 labels do not fit in 800 px: every few days is named, and the last day always.
    const days = [...container.querySelectorAll('[data-chart="days"] text')].map((t) => t.textContent);
    expect(days.length).toBeGreaterThan(5);
    expect(days.length).toBeLessThan(30);
    expect(days.at(-1)).toBe("Ch 10");
    expect(screen.getByRole("button", { name: "90 kun" })).toHaveClass("bg-secondary");
    expect(screen.getByRole("button", { name: "7 kun" })).toHaveClass("text-muted-foreground");
  });

  it("shows the empty report without the shell", async () => {
    renderWithClient(<ReportsPage />);
    expect(await screen.findByText("Bu davrda yozuv yo'q.")).toBeInTheDocument();
    expect(screen.getByText("0m")).toBeInTheDocument();
  });
});

describe("the hours axis", () => {
  it.each([
    [0, [0, 1, 2, 3, 4]],
    [2, [0, 0.5, 1, 1.5, 2]],
    [2.01, [0, 1, 2, 3, 4]],
    [0.3, [0, 0.1, 0.2, 0.3, 0.4]], // no 0.30000000000000004
    [7.3, [0, 2, 4, 6, 8]],
    [37, [0, 10, 20, 30, 40]],
  ])("a tallest day of %s h gives %j", (max, ticks) => {
    expect(hourTicks(max)).toEqual(ticks);
  });
});
