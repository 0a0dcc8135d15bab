import { afterEach, describe, expect, it, vi } from "vitest";
import {
  addDays,
  dayLabel,
  eachDay,
  endOfDay,
  endOfWeek,
  formatTimeRange,
  fromLocalInputValue,
  pad2,
  startOfDay,
  startOfWeek,
  toLocalInputValue,
  weekdayShort,
} from "./dates";

// The suite runs once per zone of the vitest projects (TZ of the run); every
// case is written in local terms so that it must hold in each of them.
const HOUR = 3_600_000;
const local = (y: number, mo: number, d: number, h = 0, mi = 0, s = 0, ms = 0) => new Date(y, mo - 1, d, h, mi, s, ms);
const parts = (d: Date) => [
  d.getFullYear(),
  d.getMonth() + 1,
  d.getDate(),
  d.getHours(),
  d.getMinutes(),
  d.getSeconds(),
  d.getMilliseconds(),
];

// 2026-03-29 and 2026-10-25 are the clock changes of central Europe.
const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
const hasClockChange = local(2026, 1, 15).getTimezoneOffset() !== local(2026, 7, 15).getTimezoneOffset();

describe(`date helpers in ${zone}`, () => {
  afterEach(() => vi.useRealTimers());

  it("runs in the zone the run asked for", () => {
    if (process.env.TZ) expect(zone).toBe(process.env.TZ);
  });

  it.each([
    ["mid-day", local(2026, 6, 10, 13, 45, 12, 345)],
    ["midnight", local(2026, 6, 10)],
    ["last ms", local(2026, 6, 10, 23, 59, 59, 999)],
    ["spring change day", local(2026, 3, 29, 15)],
    ["autumn change day", local(2026, 10, 25, 1, 30)],
    ["new year's eve", local(2026, 12, 31, 18)],
  ])("startOfDay and endOfDay of %s stay on its local day", (_name, date) => {
    const before = date.getTime();
    const [y, mo, d] = parts(date);
    expect(parts(startOfDay(date))).toEqual([y, mo, d, 0, 0, 0, 0]);
    expect(parts(endOfDay(date))).toEqual([y, mo, d, 23, 59, 59, 999]);
    expect(date.getTime()).toBe(before);
  });

  it("a day with a clock change is shorter or longer by the change", () => {
    const spring = endOfDay(local(2026, 3, 29)).getTime() - startOfDay(local(2026, 3, 29)).getTime() + 1;
    const autumn = endOfDay(local(2026, 10, 25)).getTime() - startOfDay(local(2026, 10, 25)).getTime() + 1;
    if (hasClockChange) {
      expect([spring, autumn]).toEqual([23 * HOUR, 25 * HOUR]);
    } else {
      expect([spring, autumn]).toEqual([24 * HOUR, 24 * HOUR]);
    }
  });

  it.each([
    ["a Sunday belongs to the week begun six days before", local(2026, 6, 14, 20), [2026, 6, 8], [2026, 6, 14]],
    ["a Monday starts its own week", local(2026, 6, 8, 0, 0, 0, 1), [2026, 6, 8], [2026, 6, 14]],
    ["across a month", local(2026, 7, 1, 9), [2026, 6, 29], [2026, 7, 5]],
    ["across a year", local(2027, 1, 1, 9), [2026, 12, 28], [2027, 1, 3]],
    ["the week of the spring change", local(2026, 3, 29, 12), [2026, 3, 23], [2026, 3, 29]],
    ["the week of the autumn change", local(2026, 10, 21), [2026, 10, 19], [2026, 10, 25]],
  ])("week of %s", (_name, date, monday, sunday) => {
    expect(parts(startOfWeek(date))).toEqual([...monday, 0, 0, 0, 0]);
    expect(parts(endOfWeek(date))).toEqual([...sunday, 23, 59, 59, 999]);
    expect(startOfWeek(date).getDay()).toBe(1);
  });

  it.each([
    ["the same date twice", local(2026, 6, 10, 9), local(2026, 6, 10, 22), ["2026-6-10"]],
    ["a later from than to", local(2026, 6, 11), local(2026, 6, 10, 23), []],
    [
      "a span across a month",
      local(2026, 6, 29, 12),
      local(2026, 7, 2, 1),
      ["2026-6-29", "2026-6-30", "2026-7-1", "2026-7-2"],
    ],
    [
      "the week of the spring change",
      startOfWeek(local(2026, 3, 25)),
      endOfWeek(local(2026, 3, 25)),
      ["2026-3-23", "2026-3-24", "2026-3-25", "2026-3-26", "2026-3-27", "2026-3-28", "2026-3-29"],
    ],
    [
      "the week of the autumn change",
      startOfWeek(local(2026, 10, 25)),
      endOfWeek(local(2026, 10, 25)),
      ["2026-10-19", "2026-10-20", "2026-10-21", "2026-10-22", "2026-10-23", "2026-10-24", "2026-10-25"],
    ],
  ])("eachDay of %s", (_name, from, to, expected) => {
    const days = eachDay(from, to);
    expect(days.map((d) => `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}`)).toEqual(expected);
    for (const d of days) expect(parts(d).slice(3)).toEqual([0, 0, 0, 0]);
  });

  it("addDays keeps the time of day across a clock change", () => {
    expect(parts(addDays(local(2026, 3, 28, 10, 30), 1))).toEqual([2026, 3, 29, 10, 30, 0, 0]);
    expect(parts(addDays(local(2026, 10, 27, 8), -7))).toEqual([2026, 10, 20, 8, 0, 0, 0]);
  });

  it.each([
    [local(2026, 6, 14), "Yak", "Yak 14"],
    [local(2026, 6, 8), "Du", "Du 8"],
    [local(2026, 6, 9), "Se", "Se 9"],
    [local(2026, 6, 10), "Ch", "Ch 10"],
    [local(2026, 6, 11), "Pa", "Pa 11"],
    [local(2026, 6, 12), "Ju", "Ju 12"],
    [local(2026, 6, 13, 23, 59), "Sh", "Sh 13"],
  ])("weekday of %s", (date, short, label) => {
    expect(weekdayShort(date)).toBe(short);
    expect(dayLabel(date)).toBe(label);
  });

  it("weekdayShort of an invalid date is empty", () => {
    expect(weekdayShort(new Date(Number.NaN))).toBe("");
  });

  it.each([
    [0, "00"],
    [7, "07"],
    [42, "42"],
    [123, "123"],
  ])("pad2 of %d", (n, text) => expect(pad2(n)).toBe(text));

  it("toLocalInputValue drops seconds and takes texts and dates", () => {
    const d = local(2026, 6, 10, 10, 15, 42, 500);
    expect(toLocalInputValue(d)).toBe("2026-06-10T10:15");
    expect(toLocalInputValue(d.toISOString())).toBe("2026-06-10T10:15");
    expect(toLocalInputValue(local(2026, 1, 2, 3, 4))).toBe("2026-01-02T03:04");
    expect(toLocalInputValue("not a date")).toBe("");
    expect(toLocalInputValue(new Date(Number.NaN))).toBe("");
  });

  it.each([
    ["2026-06-10T10:15", local(2026, 6, 10, 10, 15).toISOString()],
    ["2026-06-10T10:15:42", local(2026, 6, 10, 10, 15, 42).toISOString()],
    ["2026-10-25T12:00", local(2026, 10, 25, 12).toISOString()],
    ["2024-02-29T00:00", local(2024, 2, 29).toISOString()],
    ["", null],
    ["2026-06-10", null],
    ["2026-02-30T10:00", null],
    ["2026-13-01T10:00", null],
    ["2026-06-10T24:00", null],
    ["garbage", null],
  ])("fromLocalInputValue(%j)", (text, expected) => {
    expect(fromLocalInputValue(text)).toBe(expected);
  });

  it("fromLocalInputValue sends milliseconds and Z and round-trips the input form", () => {
    const iso = fromLocalInputValue("2026-03-29T12:30");
    expect(iso).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
    expect(toLocalInputValue(iso!)).toBe("2026-03-29T12:30");
  });

  it("formatTimeRange shows local hours and minutes and ends a running entry now", () => {
    const start = local(2026, 6, 10, 9, 5, 59).toISOString();
    expect(formatTimeRange(start, local(2026, 6, 10, 17, 30).toISOString())).toBe("09:05 \u2013 17:30");
    vi.useFakeTimers();
    vi.setSystemTime(local(2026, 6, 10, 11, 2, 30));
    expect(formatTimeRange(start, null)).toBe("09:05 \u2013 11:02");
  });
});
