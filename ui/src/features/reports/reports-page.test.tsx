import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { vi } from "vitest";
import { installFakeShell } from "@/test/fake-shell";
import { makeEntry, makeProject, makeRunningEntry } from "@/test/fixtures";
import { renderWithClient } from "@/test/render";
import { ReportsPage } from "./reports-page";

// Gives the chart's container a size, which jsdom never lays out.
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
    // The chart draws its bars a render after the totals show.
    await waitFor(() => expect(container.querySelectorAll(".recharts-bar-rectangle")).toHaveLength(7));
    const gridLines = container.querySelectorAll(".recharts-cartesian-grid line");
    expect(gridLines.length).toBeGreaterThan(0);
    expect(container.querySelectorAll(".recharts-cartesian-grid-vertical line")).toHaveLength(0);
    gridLines.forEach((line) => expect(line).toHaveAttribute("stroke-dasharray", "3 3"));
    const valueTicks = [...container.querySelectorAll(".recharts-yAxis .recharts-cartesian-axis-tick-value")];
    expect(valueTicks.map((t) => t.textContent)).toContain("1.5h");
    const dayTicks = [...container.querySelectorAll(".recharts-xAxis .recharts-cartesian-axis-tick-value")];
    expect(dayTicks.map((t) => t.textContent)).toContain("Ch 10");
    expect(screen.getByRole("button", { name: "CSV eksport (keyingi iteratsiya)" })).toBeDisabled();

    // Hovering the last day's column shades it and tips its label and time.
    const move = new MouseEvent("mousemove", { bubbles: true, clientX: 780, clientY: 100 });
    Object.defineProperties(move, { pageX: { value: 780 }, pageY: { value: 100 } });
    fireEvent(container.querySelector(".recharts-wrapper") as Element, move);
    const tip = await waitFor(() => {
      const label = container.querySelector(".recharts-tooltip-wrapper .font-medium");
      expect(label).toHaveTextContent("Ch 10");
      return label as HTMLElement;
    });
    expect(tip.parentElement).toHaveClass("rounded-md border bg-popover px-3 py-2 text-xs shadow-md");
    expect(tip.nextElementSibling).toHaveTextContent("2h");
    expect(container.querySelector(".recharts-tooltip-cursor")).toHaveAttribute("fill", "hsl(var(--secondary))");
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
    await waitFor(() => expect(container.querySelectorAll(".recharts-bar-rectangle")).toHaveLength(90));
    expect(screen.getByRole("button", { name: "90 kun" })).toHaveClass("bg-secondary");
    expect(screen.getByRole("button", { name: "7 kun" })).toHaveClass("text-muted-foreground");
  });

  it("shows the empty report without the shell", async () => {
    renderWithClient(<ReportsPage />);
    expect(await screen.findByText("Bu davrda yozuv yo'q.")).toBeInTheDocument();
    expect(screen.getByText("0m")).toBeInTheDocument();
  });
});
