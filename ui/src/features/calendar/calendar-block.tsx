import { memo, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { formatDuration } from "@/lib/format";
import { mergeClasses } from "@/lib/merge-classes";
import type { TimeEntry } from "@/lib/schemas";
import { useMinute } from "@/lib/use-today";
import {
  blockFrame,
  blockLines,
  dragPreview,
  elapsedSeconds,
  formatSecondsOfDay,
  isoAtSecondsOfDay,
  MIN_BLOCK_PX,
  movedTimes,
  secondsToPx,
  SNAP_SECONDS,
  type BlockStacking,
  type DragKind,
  type DragStart,
} from "./calendar-math";

export interface BlockCommit {
  id: string;
  startedAt: string;
  endedAt: string;
}

interface CalendarBlockProps {
  entry: TimeEntry;
  hourPx: number;
  color: string;
  stacking: BlockStacking;
  onCommit: (change: BlockCommit) => void;
  /** Opens the editor; `opener` is the block, which takes the focus back when the editor closes. */
  onEdit: (entry: TimeEntry, opener: HTMLElement) => void;
}

interface Gesture extends DragStart {
  startPointerY: number;
  /** A block that does not fit the day's frame only opens the editor. */
  locked: boolean;
}

// A block being dragged is drawn over every other: the largest level a z-index takes.
const DRAGGED_Z = 2 ** 31 - 1;

interface Span {
  start: number;
  end: number;
}

/** Where a gesture would leave the block: its drawn span and the times it would be saved with. */
interface Placed extends Span {
  startedAt: string;
  endedAt: string;
}

// A move keeps the entry's real duration; a resize sets the end's wall-clock place.
function placed(entry: TimeEntry, kind: DragKind, span: Span): Placed {
  if (kind === "move" && entry.endedAt !== null) return movedTimes(entry.startedAt, entry.endedAt, span.start);
  const at = (seconds: number) => isoAtSecondsOfDay(entry.startedAt, seconds);
  return { ...span, startedAt: at(span.start), endedAt: at(span.end) };
}

// The gesture lives in the block, so pointer moves redraw this block and not the page.
export const CalendarBlock = memo(function CalendarBlock({
  entry,
  hourPx,
  color,
  stacking,
  onCommit,
  onEdit,
}: CalendarBlockProps) {
  const frame = blockFrame(entry.startedAt, entry.endedAt);
  // A running block's title counts on with the clock.
  useMinute();
  const box = useRef<HTMLDivElement>(null);
  const gesture = useRef<Gesture | null>(null);
  const moved = useRef(false);
  const latest = useRef<Placed | null>(null);
  const [preview, setPreview] = useState<Placed | null>(null);
  const [dragKind, setDragKind] = useState<DragKind | null>(null);

  const begin = (kind: DragKind, event: PointerEvent<HTMLElement>) => {
    if (frame.running) return;
    event.preventDefault();
    event.stopPropagation();
    event.currentTarget.setPointerCapture(event.pointerId);
    moved.current = false;
    latest.current = null;
    gesture.current = {
      kind,
      startPointerY: event.clientY,
      origStartSec: frame.start,
      origEndSec: frame.end,
      locked: !frame.fitsDay,
    };
    setDragKind(kind);
  };

  const onPointerMove = (event: PointerEvent<HTMLElement>) => {
    const g = gesture.current;
    if (!g || g.locked) return;
    const next = dragPreview(g, event.clientY - g.startPointerY, hourPx);
    if (Math.abs(next.delta) >= SNAP_SECONDS) moved.current = true;
    latest.current = placed(entry, g.kind, next);
    setPreview(latest.current);
  };

  const finish = () => {
    if (!gesture.current) return;
    const shown = latest.current;
    gesture.current = null;
    latest.current = null;
    setPreview(null);
    setDragKind(null);
    if (moved.current && shown) {
      onCommit({ id: entry.id, startedAt: shown.startedAt, endedAt: shown.endedAt });
    } else if (box.current) {
      onEdit(entry, box.current);
    }
  };

  // By keyboard a block only opens the editor; moving and resizing stay pointer gestures.
  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (frame.running || (event.key !== "Enter" && event.key !== " ")) return;
    event.preventDefault();
    if (!event.repeat) onEdit(entry, event.currentTarget);
  };

  const shown = preview ?? { start: frame.start, end: frame.end };
  const description = entry.description ? entry.description : "Tavsifsiz";
  const seconds = preview
    ? elapsedSeconds(preview.startedAt, preview.endedAt, 0)
    : (entry.durationSec ?? elapsedSeconds(entry.startedAt, entry.endedAt, Date.now()));
  const endLabel = frame.running ? "…" : formatSecondsOfDay(preview ? shown.end : frame.labelEnd);
  const height = Math.max(MIN_BLOCK_PX, secondsToPx(shown.end - shown.start, hourPx));
  // A block being dragged is drawn above all others, its text at its top.
  const hidden = preview ? 0 : stacking.hiddenTopPx;
  const lines = blockLines(preview ? height : stacking.openPx);
  const { lane, lanes } = stacking;

  return (
    <div
      ref={box}
      // A running block takes neither pointer nor keys, so it is not a stop of the Tab key either.
      role={frame.running ? undefined : "button"}
      tabIndex={frame.running ? undefined : 0}
      aria-label={`${description}, ${formatSecondsOfDay(shown.start)} – ${endLabel}`}
      className={mergeClasses(
        // Opaque (the tint is laid over the card's colour), so a block over another hides its text.
        "absolute left-0 right-0 select-none overflow-hidden rounded-md border-l-2 bg-card px-2 text-xs leading-4",
        // Inset, so that neighbouring and covering blocks leave the ring in view.
        "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-inset focus-visible:ring-ring",
        lines.roomy ? "py-1" : "py-px",
        frame.running ? "cursor-default" : frame.fitsDay ? "cursor-grab" : "cursor-pointer",
        dragKind === "move" && "cursor-grabbing opacity-90 shadow-md ring-1 ring-ring",
      )}
      style={{
        top: secondsToPx(shown.start, hourPx),
        height,
        ...(lanes > 1 && { left: `${(lane * 100) / lanes}%`, right: `${((lanes - lane - 1) * 100) / lanes}%` }),
        zIndex: preview ? DRAGGED_Z : stacking.z,
        ...(hidden > 0 && { paddingTop: hidden + (lines.roomy ? 4 : 1) }),
        backgroundImage: `linear-gradient(${color}22, ${color}22)`,
        borderLeftColor: color,
      }}
      title={`${description} — ${formatDuration(seconds)}`}
      onPointerDown={(event) => begin("move", event)}
      onPointerMove={onPointerMove}
      onPointerUp={finish}
      onPointerCancel={finish}
      onKeyDown={onKeyDown}
    >
      {lines.title ? <div className="truncate font-medium">{description}</div> : null}
      {/* Keeps the title and the time two words where the text is read as one run: the name
          (the label above) must hold the text shown. */}{" "}
      {lines.time ? (
        <div className="tabular text-[10px] text-muted-foreground">
          {formatSecondsOfDay(shown.start)} – {endLabel}
        </div>
      ) : null}
      {!frame.running && frame.fitsDay ? (
        <div
          className="absolute inset-x-0 bottom-0 h-2 cursor-ns-resize"
          aria-hidden="true"
          data-testid="resize-handle"
          onPointerDown={(event) => begin("resize", event)}
        />
      ) : null}
    </div>
  );
});
