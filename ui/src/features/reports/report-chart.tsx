import { useLayoutEffect, useRef, useState, type MouseEvent } from "react";
import { addDays } from "@/lib/dates";
import { formatDuration } from "@/lib/format";
import type { DayBucket } from "./report-data";

export function formatHoursTick(value: number): string {
  return `${value}h`;
}

const HEIGHT = 256;
const MARGIN = { top: 8, right: 8, bottom: 30, left: 60 };
const TICK_COUNT = 5;
const MAX_BAR = 48;
const RADIUS = 4;
const TICK_TEXT = { fontSize: 12, fill: "hsl(var(--muted-foreground))" };
// A day's label ("Ch 10") is about this wide at 12 px, with room between two.
const LABEL_ROOM = 44;
// The tip's two lines stay inside the chart's box.
const TIP_LOWEST = HEIGHT - 56;

/** `TICK_COUNT` round values from 0 whose last is at least `max` (0 to 4 for an empty chart). */
export function hourTicks(max: number): number[] {
  let step = 1;
  if (max > 0) {
    const rough = max / (TICK_COUNT - 1);
    const magnitude = 10 ** Math.floor(Math.log10(rough));
    step = ([1, 2, 2.5, 5, 10].find((n) => n * magnitude >= rough) ?? 10) * magnitude;
  }
  return Array.from({ length: TICK_COUNT }, (_, i) => Number((i * step).toPrecision(12)));
}

/** A bar with its top corners rounded, as an SVG path. */
function barPath(x: number, y: number, width: number, height: number): string {
  const r = Math.min(RADIUS, width / 2, height);
  const bottom = y + height;
  return (
    `M${x},${bottom}V${y + r}A${r},${r} 0 0 1 ${x + r},${y}` +
    `H${x + width - r}A${r},${r} 0 0 1 ${x + width},${y + r}V${bottom}Z`
  );
}

/** The width the element is laid out at, followed as it changes. */
function useWidth() {
  const box = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    setWidth(element.clientWidth);
    const observer = new ResizeObserver(([entry]) => setWidth(entry.contentRect.width));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return { box, width };
}

export function ChartTip({ bucket }: { bucket: DayBucket }) {
  return (
    <div className="rounded-md border bg-popover px-3 py-2 text-xs shadow-md">
      <div className="font-medium">{bucket.label}</div>
      <div className="tabular text-muted-foreground">{formatDuration(Math.round(bucket.hours * 3600))}</div>
    </div>
  );
}

/**
 * Hours per day, one bar each, growing in from the axis, with a dashed grid, the hours on the left
 * and the days below (thinned to what fits, the last always shown); the pointer over a day's
 * column shades it and tips its time. Its figures are in the table beside it, which is what assistive technology reads.
 */
export function ReportChart({ buckets }: { buckets: DayBucket[] }) {
  const { box, width } = useWidth();
  const [hovered, setHovered] = useState<{ index: number; x: number; y: number } | null>(null);

  const ticks = hourTicks(Math.max(0, ...buckets.map((b) => b.hours)));
  const top = ticks[ticks.length - 1];
  const plotWidth = Math.max(0, width - MARGIN.left - MARGIN.right);
  const plotHeight = HEIGHT - MARGIN.top - MARGIN.bottom;
  const plotBottom = MARGIN.top + plotHeight;
  const band = buckets.length > 0 ? plotWidth / buckets.length : 0;
  const barWidth = Math.min(MAX_BAR, band * 0.8);
  const yOf = (hours: number) => plotBottom - (hours / top) * plotHeight;
  const labelEvery = band > 0 ? Math.ceil(LABEL_ROOM / band) : 1;

  const onMove = (event: MouseEvent<HTMLDivElement>) => {
    const rect = event.currentTarget.getBoundingClientRect();
    const x = event.clientX - rect.left;
    const y = event.clientY - rect.top;
    const index = Math.floor((x - MARGIN.left) / band);
    setHovered(band > 0 && index >= 0 && index < buckets.length ? { index, x, y } : null);
  };
  const tipped = hovered ? buckets[hovered.index] : undefined;

  return (
    <div
      ref={box}
      className="relative h-64 w-full"
      aria-hidden="true"
      onMouseMove={onMove}
      onMouseLeave={() => setHovered(null)}
    >
      {width > 0 && (
        <svg width={width} height={HEIGHT} className="block">
          <g data-chart="grid">
            {ticks.map((tick) => (
              <line
                key={tick}
                x1={MARGIN.left}
                x2={MARGIN.left + plotWidth}
                y1={yOf(tick)}
                y2={yOf(tick)}
                stroke="hsl(var(--border))"
                strokeDasharray="3 3"
              />
            ))}
          </g>
          {hovered && (
            <rect
              data-chart="cursor"
              x={MARGIN.left + hovered.index * band}
              y={MARGIN.top}
              width={band}
              height={plotHeight}
              fill="hsl(var(--secondary))"
            />
          )}
          <g data-chart="hours" textAnchor="end" {...TICK_TEXT}>
            {ticks.map((tick) => (
              <text key={tick} x={MARGIN.left - 8} y={yOf(tick)} dy="0.355em">
                {formatHoursTick(tick)}
              </text>
            ))}
          </g>
          <g data-chart="days" textAnchor="middle" {...TICK_TEXT}>
            {buckets.map((bucket, index) =>
              (buckets.length - 1 - index) % labelEvery === 0 ? (
                <text key={index} x={MARGIN.left + (index + 0.5) * band} y={plotBottom + 8} dy="0.71em">
                  {bucket.label}
                </text>
              ) : null,
            )}
          </g>
          <g
            key={buckets.length}
            data-chart="bars"
            fill="hsl(var(--primary))"
            className="motion-safe:animate-[report-bars-grow_1.5s_ease]"
            style={{ transformOrigin: `0 ${plotBottom}px` }}
          >
            {buckets.map((bucket, index) => (
              <path
                key={index}
                d={barPath(
                  MARGIN.left + (index + 0.5) * band - barWidth / 2,
                  yOf(bucket.hours),
                  barWidth,
                  plotBottom - yOf(bucket.hours),
                )}
              />
            ))}
          </g>
        </svg>
      )}
      {hovered && tipped && (
        <div
          data-chart="tip"
          className="pointer-events-none absolute"
          style={
            hovered.x > width / 2
              ? { right: width - hovered.x + 10, top: Math.min(hovered.y + 10, TIP_LOWEST) }
              : { left: hovered.x + 10, top: Math.min(hovered.y + 10, TIP_LOWEST) }
          }
        >
          <ChartTip bucket={tipped} />
        </div>
      )}
    </div>
  );
}

/** The chart's days as a table, behind a disclosure the keyboard reaches. */
export function ReportDayTable({ buckets, from }: { buckets: DayBucket[]; from: Date }) {
  // Drawn only while open: 90 rows nobody asked for would weigh on every render of the screen.
  const [open, setOpen] = useState(false);
  return (
    <details className="text-sm" onToggle={(event) => setOpen(event.currentTarget.open)}>
      <summary className="w-fit cursor-pointer rounded-sm text-muted-foreground hover:text-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring">
        Kunlar bo'yicha jadval
      </summary>
      {open ? (
        <table className="mt-3 w-full max-w-sm">
          <thead>
            <tr className="border-b text-xs text-muted-foreground">
              <th scope="col" className="py-1 text-left font-medium">
                Kun
              </th>
              <th scope="col" className="py-1 text-right font-medium">
                Vaqt
              </th>
            </tr>
          </thead>
          <tbody>
            {buckets.map((bucket, index) => (
              <tr key={index} className="border-b last:border-b-0">
                <th scope="row" className="py-1 text-left font-normal">
                  {bucket.label}{" "}
                  <span className="text-muted-foreground">{addDays(from, index).toLocaleDateString()}</span>
                </th>
                <td className="tabular py-1 text-right">{formatDuration(bucket.sec)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      ) : null}
    </details>
  );
}
