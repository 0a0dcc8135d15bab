import { useSyncExternalStore } from "react";

// One second tick shared by everything that shows a running time (the clock, the running dot), so
// they change in the same render and the same frame, and only they render again: the bar around
// them is not. The tick rests while the page is hidden; on coming back the time is read at once.

const SECOND_MS = 1_000;

let ticks = 0;
const listeners = new Set<() => void>();
let interval: number | undefined;

function tick() {
  ticks += 1;
  for (const listener of [...listeners]) listener();
}

function follow() {
  window.clearInterval(interval);
  interval = undefined;
  if (document.visibilityState !== "hidden") interval = window.setInterval(tick, SECOND_MS);
}

function onVisibility() {
  // Coming back, the time shown is read at once rather than a second later.
  if (document.visibilityState !== "hidden") tick();
  follow();
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  if (listeners.size === 1) {
    document.addEventListener("visibilitychange", onVisibility);
    follow();
  }
  return () => {
    listeners.delete(listener);
    if (listeners.size > 0) return;
    document.removeEventListener("visibilitychange", onVisibility);
    window.clearInterval(interval);
    interval = undefined;
  };
}

const still = () => () => {};

/**
 * Whole seconds since `startedAtMs` (never below 0), read from the clock at each render that the
 * shared one-second tick asks for; 0 without a start, which follows no tick.
 */
export function useElapsedSeconds(startedAtMs: number | null | undefined): number {
  useSyncExternalStore(startedAtMs ? subscribe : still, () => ticks);
  if (!startedAtMs) return 0;
  return Math.max(0, Math.floor((Date.now() - startedAtMs) / SECOND_MS));
}
