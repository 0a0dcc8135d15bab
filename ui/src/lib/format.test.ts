import { formatClock, formatDuration } from "@/lib/format";

describe("formatDuration", () => {
  it.each([
    [0, "0m"],
    [59, "0m"],
    [60, "1m"],
    [3600, "1h"],
    [3660, "1h 1m"],
    [5400, "1h 30m"],
    [90061, "25h 1m"],
    [-5, "0m"],
    [7199.9, "1h 59m"],
  ])("%s s -> %s", (seconds, text) => expect(formatDuration(seconds)).toBe(text));
});

describe("formatClock", () => {
  it.each([
    [0, "00:00:00"],
    [59.9, "00:00:59"],
    [3661, "01:01:01"],
    [360000, "100:00:00"],
    [-5, "00:00:00"],
  ])("%s s -> %s", (seconds, text) => expect(formatClock(seconds)).toBe(text));
});
