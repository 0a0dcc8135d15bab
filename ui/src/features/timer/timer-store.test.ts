import { makeEntry } from "@/test/fixtures";

const KEY = "kelvodrim:timer";
const held = {
  id: "01JENTRY00000000000000001",
  startedAtMs: 1_781_000_000_000,
  description: "yozish",
  projectId: null,
  projectName: null,
  projectColor: null,
};

// The store reads local storage once, when its module loads.
async function loadStore(stored?: string) {
  vi.resetModules();
  if (stored !== undefined) window.localStorage.setItem(KEY, stored);
  return (await import("@/features/timer/timer-store")).useTimerStore;
}

describe("timer store", () => {
  it("writes the whole store as {state, version: 0} after every change", async () => {
    const store = await loadStore();
    store.getState().setPendingDescription("reja");
    expect(JSON.parse(window.localStorage.getItem(KEY)!)).toEqual({
      state: { running: null, pendingDescription: "reja", pendingProjectId: null },
      version: 0,
    });
    store.getState().setRunning(held);
    store.getState().patchRunning({ description: "boshqa" });
    expect(JSON.parse(window.localStorage.getItem(KEY)!).state.running).toEqual({ ...held, description: "boshqa" });
  });

  it("lays the stored state over the defaults at load", async () => {
    const store = await loadStore(JSON.stringify({ state: { running: held }, version: 0 }));
    expect(store.getState()).toMatchObject({ running: held, pendingDescription: null, pendingProjectId: null });
  });

  it.each([
    ["another version", JSON.stringify({ state: { running: held }, version: 1 }), true],
    ["text that is not JSON", "{not json", false],
  ])("keeps the defaults for %s", async (_name, stored, logsError) => {
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
    const store = await loadStore(stored);
    expect(store.getState().running).toBeNull();
    expect(consoleError).toHaveBeenCalledTimes(logsError ? 1 : 0);
    store.getState().setPendingDescription("x");
    expect(JSON.parse(window.localStorage.getItem(KEY)!).version).toBe(0);
  });

  it("patchRunning does nothing while nothing runs", async () => {
    const store = await loadStore();
    store.getState().patchRunning({ description: "x" });
    expect(store.getState().running).toBeNull();
  });

  it("runningFromEntry takes the start as epoch milliseconds", async () => {
    const { runningFromEntry } = await import("@/features/timer/timer-store");
    expect(runningFromEntry(makeEntry({ startedAt: "2026-06-10T05:15:00.250Z", projectId: "p" }))).toEqual({
      id: "01JENTRY00000000000000001",
      startedAtMs: Date.UTC(2026, 5, 10, 5, 15, 0, 250),
      description: null,
      projectId: "p",
      projectName: null,
      projectColor: null,
    });
  });
});
