import { vi } from "vitest";
import { createTargetsStore, TARGETS_STORAGE_KEY } from "./targets-store";
import { sumDurations, targetProgress } from "./target-progress";

const stored = () => window.localStorage.getItem(TARGETS_STORAGE_KEY);

describe("targets store", () => {
  it.each([
    ["daily", 30, 24],
    ["daily", -5, 0],
    ["daily", 7.5, 8],
    ["daily", 0, 0],
    ["daily", Number.NaN, 8], // emptied field: last valid value stays
    ["weekly", 200, 168],
    ["weekly", 37.4, 37],
    ["weekly", Number.NaN, 40],
  ] as const)("%s setter given %d keeps %d", (which, input, expected) => {
    const store = createTargetsStore();
    const state = store.getState();
    if (which === "daily") state.setDailyHours(input);
    else state.setWeeklyHours(input);
    const after = store.getState();
    expect(which === "daily" ? after.dailyHours : after.weeklyHours).toBe(expected);
  });

  it("writes nothing at start-up and the stored form after a change", () => {
    const store = createTargetsStore();
    expect(stored()).toBeNull();
    store.getState().setDailyHours(Number.NaN);
    expect(stored()).toBeNull();
    store.getState().setDailyHours(6);
    expect(stored()).toBe('{"state":{"dailyHours":6,"weeklyHours":40},"version":0}');
    expect(createTargetsStore().getState()).toMatchObject({ dailyHours: 6, weeklyHours: 40 });
  });

  it("takes stored values as they are, over the defaults", () => {
    window.localStorage.setItem(TARGETS_STORAGE_KEY, '{"state":{"dailyHours":30},"version":0}');
    expect(createTargetsStore().getState()).toMatchObject({ dailyHours: 30, weeklyHours: 40 });
  });

  it.each([
    ["another version", '{"state":{"dailyHours":2,"weeklyHours":3},"version":1}'],
    ["unreadable text", "{not json"],
    ["values that are no numbers", '{"state":{"dailyHours":"2","weeklyHours":null},"version":0}'],
    ["a state that is no object", '{"state":"x","version":0}'],
  ])("ignores %s and keeps the defaults", (_, text) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    window.localStorage.setItem(TARGETS_STORAGE_KEY, text);
    const store = createTargetsStore();
    expect(store.getState()).toMatchObject({ dailyHours: 8, weeklyHours: 40 });
    expect(stored()).toBe(text); // loading does not rewrite it
    store.getState().setWeeklyHours(10);
    expect(stored()).toBe('{"state":{"dailyHours":8,"weeklyHours":10},"version":0}');
    error.mockRestore();
  });

  it("reports a stored version it cannot use on the console", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    window.localStorage.setItem(TARGETS_STORAGE_KEY, '{"state":{"dailyHours":2},"version":1}');
    createTargetsStore();
    expect(error).toHaveBeenCalledTimes(1);
  });
});

describe("target progress", () => {
  it.each([
    [0, 0, 0, false],
    [3600, 0, 0, false], // a target of 0 is never reached
    [7 * 3600 + 58 * 60, 8 * 3600, 99.58333333333333, false],
    [8 * 3600, 8 * 3600, 100, true],
    [10 * 3600, 8 * 3600, 100, true],
    [1800, 3600, 50, false],
  ])("%d s against %d s", (current, target, percent, reached) => {
    expect(targetProgress(current, target)).toEqual({ percent, reached });
  });

  it("sums durations with running entries as 0", () => {
    expect(sumDurations([{ durationSec: 60 }, { durationSec: null }, { durationSec: 30 }])).toBe(90);
    expect(sumDurations([])).toBe(0);
  });
});
