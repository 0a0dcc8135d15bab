import { useMemo, useSyncExternalStore } from "react";
import { startOfDay } from "@/lib/dates";
import { onPageReturn } from "@/lib/page-return";

// The one wall clock the screens read "today" and "now" from. It looks at the clock as each minute
// turns while the page is shown and whenever the page comes back, so at midnight, or when the clock
// has jumped because the machine slept, every screen moves to the new day in the same render.

const MINUTE_MS = 60_000;

let minute = 0;
let day = 0;
const listeners = new Set<() => void>();
let timer: number | undefined;
let stopReturn: (() => void) | undefined;

/** Reads the clock; true when the minute has changed since the last look. */
function read(): boolean {
  const now = Date.now();
  const next = now - (now % MINUTE_MS);
  if (next === minute) return false;
  minute = next;
  day = startOfDay(new Date(now)).getTime();
  return true;
}

function look() {
  if (read()) for (const listener of [...listeners]) listener();
  window.clearTimeout(timer);
  // A hidden page is looked at again when it is shown. A timer does not run while the machine
  // sleeps: after a wake it fires within a minute.
  if (document.visibilityState === "hidden") return;
  timer = window.setTimeout(look, MINUTE_MS - (Date.now() % MINUTE_MS));
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  if (listeners.size === 1) {
    stopReturn = onPageReturn(look);
    look();
  }
  return () => {
    listeners.delete(listener);
    if (listeners.size > 0) return;
    window.clearTimeout(timer);
    stopReturn?.();
  };
}

function minuteSnapshot(): number {
  if (listeners.size === 0) read();
  return minute;
}

function daySnapshot(): number {
  if (listeners.size === 0) read();
  return day;
}

/** Local midnight of the current day, as the shared clock has it. */
export function currentDay(): Date {
  return new Date(daySnapshot());
}

/** Local midnight of the current day; changes at midnight (or on the first look after it). */
export function useToday(): Date {
  const ms = useSyncExternalStore(subscribe, daySnapshot);
  return useMemo(() => new Date(ms), [ms]);
}

/** The current minute's start in milliseconds; renders again as each minute turns. */
export function useMinute(): number {
  return useSyncExternalStore(subscribe, minuteSnapshot);
}
