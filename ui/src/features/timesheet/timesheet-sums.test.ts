import { describe, expect, it } from "vitest";
import { eachDay, endOfWeek, startOfWeek } from "@/lib/dates";
import { buildTimesheet } from "./timesheet-sums";

const at = (d: number, h: number, mi = 0) => new Date(2026, 2, d, h, mi).toISOString();
// The week of the spring clock change in central Europe: Mon 23 to Sun 29 March.
const days = eachDay(startOfWeek(new Date(2026, 2, 25)), endOfWeek(new Date(2026, 2, 25)));
const entry = (startDay: number, startHour: number, projectId: string | null, durationSec: number | null) => ({
  startedAt: at(startDay, startHour),
  projectId,
  durationSec,
});
const active = [{ id: "A" }, { id: "B" }];

describe("timesheet sums", () => {
  it("sums cells by local start day, with row, day and week totals", () => {
    const table = buildTimesheet(
      days,
      [
        entry(23, 9, "A", 3600),
        entry(23, 14, "A", 1800),
        entry(24, 23, "B", 7200), // 23:00 to 01:00 counts whole on its start day
        entry(29, 1, "B", 59), // the change day, before the change
        entry(29, 4, "A", 600), // and after it
      ],
      active,
    );
    expect(table.rows.map((r) => [r.project?.id, r.cells, r.total])).toEqual([
      ["A", [5400, 0, 0, 0, 0, 0, 600], 6000],
      ["B", [0, 7200, 0, 0, 0, 0, 59], 7259],
    ]);
    expect(table.dayTotals).toEqual([5400, 7200, 0, 0, 0, 0, 659]);
    expect(table.weekTotal).toBe(13259);
  });

  it("leaves archived or unknown projects out of every row and total", () => {
    const table = buildTimesheet(days, [entry(25, 9, "ARCHIVED", 3600), entry(25, 10, "A", 60)], active);
    expect(table.rows).toHaveLength(2);
    expect(table.dayTotals[2]).toBe(60);
    expect(table.weekTotal).toBe(60);
  });

  it("adds the no-project row only when an entry has no project, running ones included", () => {
    const running = buildTimesheet(days, [entry(26, 9, null, null)], []);
    expect(running.rows).toEqual([{ project: null, cells: [0, 0, 0, 0, 0, 0, 0], total: 0 }]);
    expect(running.weekTotal).toBe(0);

    const finished = buildTimesheet(days, [entry(26, 9, null, 900), entry(26, 11, "A", null)], active);
    expect(finished.rows.map((r) => r.project?.id ?? null)).toEqual(["A", "B", null]);
    expect(finished.rows[2].cells[3]).toBe(900);
    expect(finished.dayTotals[3]).toBe(900);

    expect(buildTimesheet(days, [], []).rows).toEqual([]);
  });
});
