import { activityTotals, groupBarClass, groupByProcess, groupShare } from "./activity-groups";

const snap = (processName: string, durationSec: number, windowTitle: string, isIdle = false) => ({
  processName,
  durationSec,
  windowTitle,
  isIdle,
});

describe("activity grouping", () => {
  // Newest capture first, as the reply comes.
  const snapshots = [
    snap("code", 60, "main.cpp — newest"),
    snap("firefox", 120, "Docs"),
    snap("term", 90, "bash", true),
    snap("code", 60, "notes.md — oldest"),
    snap("term", 30, "vim"),
  ];

  it("groups, sums and keeps the earliest title of each process", () => {
    expect(groupByProcess(snapshots)).toEqual([
      { process: "code", total: 120, idle: 0, lastTitle: "notes.md — oldest" },
      { process: "firefox", total: 120, idle: 0, lastTitle: "Docs" },
      { process: "term", total: 120, idle: 90, lastTitle: "vim" },
    ]);
  });

  it("sorts by total with ties in first-occurrence order", () => {
    const order = groupByProcess([snap("a", 10, ""), snap("b", 50, ""), snap("c", 10, ""), snap("d", 20, "")]);
    expect(order.map((g) => g.process)).toEqual(["b", "d", "a", "c"]);
  });

  it("totals active and idle time and rounds each share on its own", () => {
    const groups = groupByProcess(snapshots);
    const totals = activityTotals(groups);
    expect(totals).toEqual({ all: 360, idle: 90, active: 270 });
    expect(groups.map((g) => groupShare(g, totals.all))).toEqual([33, 33, 33]);
    expect(activityTotals([])).toEqual({ all: 0, idle: 0, active: 0 });
    expect(groupShare(groups[0], 0)).toBe(0);
  });

  it.each([
    [100, 51, "bg-muted-foreground/40"],
    [100, 50, "bg-primary"],
    [100, 0, "bg-primary"],
  ])("a group of %d s with %d s idle is drawn %s", (total, idle, expected) => {
    expect(groupBarClass({ process: "p", total, idle, lastTitle: "" })).toBe(expected);
  });
});
