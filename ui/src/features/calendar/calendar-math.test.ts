import { describe, expect, it } from "vitest";
import {
  blockFrame,
  dragPreview,
  formatSecondsOfDay,
  HOUR_PX,
  isoAtSecondsOfDay,
  isSameDay,
  movedTimes,
  secondsOfDay,
  snapSeconds,
} from "./calendar-math";

const local = (y: number, mo: number, d: number, h = 0, mi = 0, s = 0, ms = 0) =>
  new Date(y, mo - 1, d, h, mi, s, ms).toISOString();
const hm = (h: number, m = 0) => h * 3600 + m * 60;
// Pointer displacement that stands for a number of seconds.
const px = (seconds: number) => (seconds * HOUR_PX) / 3600;

describe("calendar frame math", () => {
  it.each([
    [0, 0],
    [149, 0],
    [150, 300],
    [-150, 0],
    [-151, -300],
    [449, 300],
    [450, 600],
    [-3599, -3600],
  ])("snapSeconds(%d) = %d", (s, snapped) => {
    expect(Object.is(snapSeconds(s), snapped)).toBe(true);
  });

  it.each([
    [0, "00:00"],
    [hm(9, 7) + 59, "09:07"],
    [hm(23, 59), "23:59"],
    [86400, "00:00"],
    [86700, "00:05"],
  ])("formatSecondsOfDay(%d) = %s", (s, text) => expect(formatSecondsOfDay(s)).toBe(text));

  it("secondsOfDay and isoAtSecondsOfDay read and write wall-clock positions", () => {
    expect(secondsOfDay(local(2026, 6, 10, 9, 7, 30, 900))).toBe(hm(9, 7) + 30);
    const start = local(2026, 6, 10, 9, 7);
    expect(isoAtSecondsOfDay(start, hm(9, 12))).toBe(local(2026, 6, 10, 9, 12));
    expect(isoAtSecondsOfDay(start, 86400)).toBe(local(2026, 6, 11));
    // On the days of a clock change the position is still the wall clock.
    for (const day of [local(2026, 3, 29, 12), local(2026, 10, 25, 12)]) {
      const at = isoAtSecondsOfDay(day, hm(10));
      expect(secondsOfDay(at)).toBe(hm(10));
    }
  });

  it("movedTimes keeps a moved entry's real duration within its day", () => {
    // Two hours across the hour that Berlin repeats on 25 October, moved as low as its drawn
    // length would let it: it still ends at midnight, its start two real hours before.
    const midnight = local(2026, 10, 26);
    expect(movedTimes("2026-10-24T23:30:00.000Z", "2026-10-25T01:30:00.000Z", hm(23))).toEqual({
      startedAt: new Date(Date.parse(midnight) - 7_200_000).toISOString(),
      endedAt: midnight,
      start: secondsOfDay(new Date(Date.parse(midnight) - 7_200_000).toISOString()),
      end: 86400,
    });
  });

  it("isSameDay compares local calendar days", () => {
    expect(isSameDay(new Date(2026, 5, 10, 0, 0), new Date(2026, 5, 10, 23, 59))).toBe(true);
    expect(isSameDay(new Date(2026, 5, 10, 23, 59), new Date(2026, 5, 11, 0, 0))).toBe(false);
    expect(isSameDay(new Date(2026, 5, 10), new Date(2025, 5, 10))).toBe(false);
  });

  const nineOhSeven = { origStartSec: hm(9, 7), origEndSec: hm(10, 7) };
  it.each([
    ["a move below the snap threshold", "move", nineOhSeven, px(149), 0, hm(9, 7), hm(10, 7)],
    ["a move snaps the displacement, not the start", "move", nineOhSeven, px(160), 300, hm(9, 12), hm(10, 12)],
    ["a move two steps up", "move", nineOhSeven, px(-600), -600, hm(8, 57), hm(9, 57)],
    ["a move up stops at 00:00", "move", nineOhSeven, -2000, -128700, 0, hm(1)],
    ["a move down stops at 24:00", "move", nineOhSeven, 2000, 128700, hm(23), 86400],
    ["a resize longer", "resize", nineOhSeven, px(1800), 1800, hm(9, 7), hm(10, 37)],
    ["a resize stops at ten minutes", "resize", nineOhSeven, px(-3600), -3600, hm(9, 7), hm(9, 17)],
    ["a resize stops at 24:00", "resize", nineOhSeven, 1000, 64200, hm(9, 7), 86400],
    [
      "a resize after 23:50 keeps ten minutes past midnight",
      "resize",
      { origStartSec: hm(23, 55), origEndSec: 86400 },
      px(-600),
      -600,
      hm(23, 55),
      86700,
    ],
  ] as const)("%s", (_name, kind, orig, dy, delta, start, end) => {
    expect(dragPreview({ kind, ...orig }, dy, HOUR_PX)).toEqual({ delta, start, end });
  });

  it.each([
    ["a finished entry", local(2026, 6, 10, 9), local(2026, 6, 10, 10), [hm(9), hm(10), hm(10), false, true]],
    ["a running entry reaches the day's end", local(2026, 6, 10, 9), null, [hm(9), 86400, 86400, true, true]],
    ["an end at the next midnight", local(2026, 6, 10, 22), local(2026, 6, 11), [hm(22), 86400, 86400, false, true]],
    // A start and a stop within the day's first second: a short block at 00:00, not the whole day.
    [
      "an entry inside the first second",
      local(2026, 6, 10, 0, 0, 0, 200),
      local(2026, 6, 10, 0, 0, 0, 700),
      [0, 0, 0, false, true],
    ],
    [
      "an end past the next midnight",
      local(2026, 6, 10, 23, 30),
      local(2026, 6, 11, 1, 30),
      [hm(23, 30), 86400, hm(1, 30), false, false],
    ],
    ["an end days later", local(2026, 6, 10, 9), local(2026, 6, 12, 10), [hm(9), 86400, hm(10), false, false]],
    ["an end before the start", local(2026, 6, 10, 9), local(2026, 6, 10, 8), [hm(9), 86400, hm(8), false, false]],
  ])("blockFrame of %s", (_name, startedAt, endedAt, [start, end, labelEnd, running, fitsDay]) => {
    expect(blockFrame(startedAt, endedAt)).toEqual({ start, end, labelEnd, running, fitsDay });
  });
});
