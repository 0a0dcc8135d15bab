import { pad2, startOfDay } from "@/lib/dates";

export const HOUR_PX = 56;
export const SECONDS_PER_DAY = 86_400;
export const SNAP_SECONDS = 300;
export const MIN_RESIZE_SECONDS = 600;
export const MIN_BLOCK_PX = 18;
export { NO_PROJECT_COLOR as FALLBACK_COLOR } from "@/lib/schemas";

/** Wall-clock seconds since local midnight; milliseconds are dropped. */
export function secondsOfDay(iso: string): number {
  const d = new Date(iso);
  return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds();
}

/**
 * The instant at a wall-clock position of the instant's local day. Positions
 * are wall-clock (as secondsOfDay reads them), so a block dropped at 10:00 on a
 * day with a clock change is saved at 10:00 and not an hour off.
 */
export function isoAtSecondsOfDay(iso: string, seconds: number): string {
  const d = startOfDay(new Date(iso));
  d.setHours(0, 0, seconds, 0);
  return d.toISOString();
}

/** Nearest multiple of the snap step, halves rounded up. */
export function snapSeconds(seconds: number): number {
  return Math.round(seconds / SNAP_SECONDS) * SNAP_SECONDS + 0;
}

export function formatSecondsOfDay(seconds: number): string {
  const hours = Math.floor(seconds / 3600);
  const minutes = Math.floor((seconds - hours * 3600) / 60);
  return `${pad2(hours % 24)}:${pad2(minutes)}`;
}

export function isSameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

export function secondsToPx(seconds: number, hourPx: number): number {
  return (seconds * hourPx) / 3600;
}

export type DragKind = "move" | "resize";

export interface DragStart {
  kind: DragKind;
  origStartSec: number;
  origEndSec: number;
}

export interface DragPreview {
  /** The snapped displacement in seconds. */
  delta: number;
  start: number;
  end: number;
}

/** Where a block is shown for a vertical pointer displacement of dyPx. */
export function dragPreview(drag: DragStart, dyPx: number, hourPx: number): DragPreview {
  const delta = snapSeconds((dyPx * 3600) / hourPx);
  if (drag.kind === "move") {
    const duration = drag.origEndSec - drag.origStartSec;
    const start = Math.min(Math.max(drag.origStartSec + delta, 0), SECONDS_PER_DAY - duration);
    return { delta, start, end: start + duration };
  }
  const end = Math.max(Math.min(drag.origEndSec + delta, SECONDS_PER_DAY), drag.origStartSec + MIN_RESIZE_SECONDS);
  return { delta, start: drag.origStartSec, end };
}

export interface BlockFrame {
  start: number;
  /** Bottom of the block: the day's end for a running entry or one that leaves the day. */
  end: number;
  /** The end's own time of day, for the label. */
  labelEnd: number;
  running: boolean;
  /** False when the entry ends after the next local midnight or before its start. */
  fitsDay: boolean;
}

export function blockFrame(startedAt: string, endedAt: string | null): BlockFrame {
  const start = secondsOfDay(startedAt);
  if (endedAt === null) {
    return { start, end: SECONDS_PER_DAY, labelEnd: SECONDS_PER_DAY, running: true, fitsDay: true };
  }
  const raw = secondsOfDay(endedAt);
  const end = raw === 0 ? SECONDS_PER_DAY : raw;
  const endMs = new Date(endedAt).getTime();
  const fitsDay =
    endMs >= new Date(startedAt).getTime() &&
    endMs <= new Date(isoAtSecondsOfDay(startedAt, SECONDS_PER_DAY)).getTime() &&
    end >= start;
  // Such an entry cannot be moved within one day's frame, so it is drawn to
  // the day's bottom and only opens the editor.
  return { start, end: fitsDay ? end : SECONDS_PER_DAY, labelEnd: end, running: false, fitsDay };
}
