import { pad2, startOfDay } from "@/lib/dates";

export const HOUR_PX = 56;
export const SECONDS_PER_DAY = 86_400;
export const SNAP_SECONDS = 300;
export const MIN_RESIZE_SECONDS = 600;
export const MIN_BLOCK_PX = 18;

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

function nextMidnightMs(iso: string): number {
  return Date.parse(isoAtSecondsOfDay(iso, SECONDS_PER_DAY));
}

/**
 * An end's wall-clock seconds in the frame of its start's day. Only an end at the next midnight
 * is the day's end (24:00); one within the first second of the start's own day is 00:00.
 */
export function endSecondsOfDay(startedAt: string, endedAt: string): number {
  const raw = secondsOfDay(endedAt);
  return raw === 0 && Date.parse(endedAt) >= nextMidnightMs(startedAt) ? SECONDS_PER_DAY : raw;
}

export interface MovedTimes {
  startedAt: string;
  endedAt: string;
  /** Their wall-clock places in the start's day, as the block is drawn. */
  start: number;
  end: number;
}

/**
 * What a move of a block to the wall-clock place `startSec` saves. The end stays as far after the
 * start as before in real time, so a clock change between them alters no duration, and the entry
 * is kept within its day. A place the day has twice (the hour the clocks go back) is taken at the
 * entry's own offset where that reads as the same place, so a small move stays a small move.
 */
export function movedTimes(startedAt: string, endedAt: string, startSec: number): MovedTimes {
  const durationMs = Date.parse(endedAt) - Date.parse(startedAt);
  // In UTC: a local setter would read a repeated wall-clock time at its first offset.
  const alongMs = new Date(startedAt).setUTCMilliseconds(0) + (startSec - secondsOfDay(startedAt)) * 1000;
  const along = new Date(alongMs);
  let startMs =
    secondsOfDay(along.toISOString()) === startSec && isSameDay(along, new Date(startedAt))
      ? alongMs
      : Date.parse(isoAtSecondsOfDay(startedAt, startSec));
  const lastEndMs = nextMidnightMs(startedAt);
  if (startMs + durationMs > lastEndMs) startMs = lastEndMs - durationMs;
  const start = new Date(startMs).toISOString();
  const end = new Date(startMs + durationMs).toISOString();
  return { startedAt: start, endedAt: end, start: secondsOfDay(start), end: endSecondsOfDay(start, end) };
}

/**
 * Real seconds from one instant to another, or to now without an end. Across a clock change they
 * differ from the wall-clock span the block is drawn over: 01:30 summer time to 04:30 winter time
 * is 4 hours, not 3.
 */
export function elapsedSeconds(startedAt: string, endedAt: string | null, nowMs: number): number {
  const end = endedAt === null ? nowMs : Date.parse(endedAt);
  return Math.max(0, Math.floor((end - Date.parse(startedAt)) / 1000));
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
  const end = endSecondsOfDay(startedAt, endedAt);
  const endMs = Date.parse(endedAt);
  const fitsDay = endMs >= Date.parse(startedAt) && endMs <= nextMidnightMs(startedAt) && end >= start;
  // Such an entry cannot be moved within one day's frame, so it is drawn to
  // the day's bottom and only opens the editor.
  return { start, end: fitsDay ? end : SECONDS_PER_DAY, labelEnd: end, running: false, fitsDay };
}

/** A block's text lines are 16 px high (text-xs); its padding is 4 px, or 1 px when low. */
const BLOCK_LINE_PX = 16;
const BLOCK_PAD_PX = 4;

/** Which of a block's two lines it shows, whole, at a height in pixels. */
export function blockLines(heightPx: number): { roomy: boolean; title: boolean; time: boolean } {
  const roomy = heightPx >= BLOCK_LINE_PX + 2 * BLOCK_PAD_PX;
  return {
    roomy,
    title: heightPx >= BLOCK_LINE_PX + (roomy ? 2 * BLOCK_PAD_PX : 2),
    time: heightPx >= 2 * BLOCK_LINE_PX + 2 * BLOCK_PAD_PX,
  };
}

/** The vertical pixel span a block is drawn over. */
export function blockSpanPx(startedAt: string, endedAt: string | null, hourPx: number): [number, number] {
  const frame = blockFrame(startedAt, endedAt);
  const top = secondsToPx(frame.start, hourPx);
  return [top, top + Math.max(MIN_BLOCK_PX, secondsToPx(frame.end - frame.start, hourPx))];
}

export interface BlockStacking {
  /** How many other blocks wholly cover this one's span. */
  level: number;
  /** Paint order within the day: a higher one is drawn over a lower one. */
  z: number;
  /** This block's place, in list order, among the blocks drawn over exactly its span, and their count. */
  lane: number;
  lanes: number;
  /** Pixels at the block's top hidden under blocks drawn above it; its text starts below them. */
  hiddenTopPx: number;
  /** Pixels from there down to the block's end or the next block drawn above it: room for text. */
  openPx: number;
}

/**
 * Blocks are drawn in list order, later ones on top, except that a block inside another is lifted
 * above it (one level per block that covers it), so that every block keeps a part to be seen and
 * clicked; a block whose top lies under others shows its text in the part that is its own. Blocks
 * drawn over exactly the same span (a duplicated entry, or short ones raised to the least height)
 * would hide one another wholly, so they share the width side by side instead.
 */
export function stackBlocks(spans: ReadonlyArray<readonly [number, number]>): BlockStacking[] {
  const same = (i: number, j: number) => spans[i][0] === spans[j][0] && spans[i][1] === spans[j][1];
  const levels = spans.map(
    ([top, bottom], i) => spans.filter(([t, b], j) => j !== i && t <= top && b >= bottom && !same(i, j)).length,
  );
  const above = (i: number, j: number) => !same(i, j) && (levels[j] > levels[i] || (levels[j] === levels[i] && j > i));
  return spans.map(([top, bottom], i) => {
    let seen = top;
    for (let moved = true; moved && seen < bottom;) {
      moved = false;
      spans.forEach(([t, b], j) => {
        if (j !== i && above(i, j) && t <= seen && b > seen && seen < bottom) {
          seen = Math.min(b, bottom);
          moved = true;
        }
      });
    }
    const next = spans.reduce((end, [t], j) => (j !== i && above(i, j) && t > seen && t < end ? t : end), bottom);
    const lane = spans.filter((_, j) => j < i && same(i, j)).length;
    const lanes = spans.filter((_, j) => same(i, j)).length;
    const z = levels[i] * spans.length + i + 1;
    return { level: levels[i], z, lane, lanes, hiddenTopPx: seen - top, openPx: next - seen };
  });
}

/** The list's indexes in time order (by start, then end, then list order): the order of the Tab key. */
export function timeOrder(spans: ReadonlyArray<readonly [number, number]>): number[] {
  return spans.map((_, i) => i).sort((a, b) => spans[a][0] - spans[b][0] || spans[a][1] - spans[b][1] || a - b);
}
