import { dayBuckets, projectShares, reportRange, sharePercent, totalSeconds } from "./report-data";

const entry = (projectId: string | null, startedAt: string, durationSec: number | null) => ({
  projectId,
  startedAt,
  durationSec,
});

// 12:00 local on Wednesday 10 June 2026.
const NOW = new Date("2026-06-10T07:00:00.000Z");

// The page tests run in Asia/Tashkent: a local day there starts on the previous UTC date.
it("runs in UTC+5", () => {
  expect(NOW.getTimezoneOffset()).toBe(-300);
});

describe("report range and day buckets", () => {
  it("covers the last days from local midnight to the end of today", () => {
    const { from, to } = reportRange(7, NOW);
    expect(from.toISOString()).toBe("2026-06-03T19:00:00.000Z"); // 4 June 00:00 local
    expect(to.toISOString()).toBe("2026-06-10T18:59:59.999Z");
  });

  it.each([7, 30, 90])("has one bar per day for %d days", (days) => {
    const { from, to } = reportRange(days, NOW);
    const buckets = dayBuckets([], from, to);
    expect(buckets).toHaveLength(days);
    expect(buckets.at(-1)?.label).toBe("Ch 10");
    expect(buckets.every((b) => b.sec === 0 && b.hours === 0)).toBe(true);
  });

  it("files entries under their local start day and skips running ones", () => {
    const { from, to } = reportRange(7, NOW);
    const buckets = dayBuckets(
      [
        entry("a", "2026-06-10T05:00:00.000Z", 5400), // 10:00 local today
        entry("a", "2026-06-09T19:30:00.000Z", 1800), // 00:30 local today, still the 9th in UTC
        entry("b", "2026-06-09T18:30:00.000Z", 600), // 23:30 local on the 9th
        entry(null, "2026-06-10T06:00:00.000Z", null), // running
      ],
      from,
      to,
    );
    expect(buckets.slice(-2)).toEqual([
      { label: "Se 9", sec: 600, hours: 600 / 3600 },
      { label: "Ch 10", sec: 7200, hours: 2 },
    ]);
    expect(totalSeconds(buckets)).toBe(7800);
  });
});

describe("project shares", () => {
  const projects = [
    { id: "a", name: "Alpha", color: "#111111" },
    { id: "b", name: "Beta", color: "#222222" },
  ];

  it("sums by project, largest first, ties in reply order, unknown ids apart", () => {
    const shares = projectShares(
      [
        entry("gone-1", "2026-06-10T05:00:00.000Z", 100),
        entry("b", "2026-06-10T04:00:00.000Z", 300),
        entry(null, "2026-06-10T03:00:00.000Z", 200),
        entry("a", "2026-06-10T02:00:00.000Z", 300),
        entry("gone-2", "2026-06-10T01:00:00.000Z", 100),
        entry(null, "2026-06-10T00:30:00.000Z", 100),
        entry("a", "2026-06-10T00:00:00.000Z", null),
      ],
      projects,
    );
    expect(shares).toEqual([
      { projectId: "b", name: "Beta", color: "#222222", sec: 300 },
      { projectId: null, name: "Loyihasiz", color: "#A1A1AA", sec: 300 },
      { projectId: "a", name: "Alpha", color: "#111111", sec: 300 },
      { projectId: "gone-1", name: "Loyihasiz", color: "#A1A1AA", sec: 100 },
      { projectId: "gone-2", name: "Loyihasiz", color: "#A1A1AA", sec: 100 },
    ]);
  });

  it.each([
    [300, 300, 100],
    [1, 3, 33],
    [2, 3, 67],
    [0, 0, 0],
  ])("share %d of %d is %d%%", (sec, total, expected) => {
    expect(sharePercent(sec, total)).toBe(expected);
  });
});
