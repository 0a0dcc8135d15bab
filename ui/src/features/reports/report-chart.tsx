import { useState } from "react";
import { addDays } from "@/lib/dates";
import { formatDuration } from "@/lib/format";
import { loadChartLibrary } from "./chart-library.cjs";
import type { DayBucket } from "./report-data";

const TICK = { fontSize: 12, fill: "hsl(var(--muted-foreground))" };

export function formatHoursTick(value: number): string {
  return `${value}h`;
}

interface ChartTipProps {
  active?: boolean;
  payload?: { payload: DayBucket }[];
}

export function ChartTip({ active, payload }: ChartTipProps) {
  const bucket = active ? payload?.[0]?.payload : undefined;
  if (!bucket) return null;
  return (
    <div className="rounded-md border bg-popover px-3 py-2 text-xs shadow-md">
      <div className="font-medium">{bucket.label}</div>
      <div className="tabular text-muted-foreground">{formatDuration(Math.round(bucket.hours * 3600))}</div>
    </div>
  );
}

/**
 * Hours per day; everything not set here is the chart's own default. Its figures are in the
 * table beside it, which is what assistive technology reads.
 */
export function ReportChart({ buckets }: { buckets: DayBucket[] }) {
  const { Bar, BarChart, CartesianGrid, ResponsiveContainer, Tooltip, XAxis, YAxis } = loadChartLibrary();
  return (
    <div className="h-64 w-full" aria-hidden="true">
      <ResponsiveContainer width="100%" height="100%">
        <BarChart data={buckets} margin={{ top: 8, right: 8, bottom: 0, left: 0 }}>
          <CartesianGrid strokeDasharray="3 3" vertical={false} stroke="hsl(var(--border))" />
          <XAxis dataKey="label" tick={TICK} tickLine={false} axisLine={false} />
          <YAxis tick={TICK} tickLine={false} axisLine={false} tickFormatter={formatHoursTick} />
          <Tooltip cursor={{ fill: "hsl(var(--secondary))" }} content={<ChartTip />} />
          <Bar dataKey="hours" fill="hsl(var(--primary))" radius={[4, 4, 0, 0]} maxBarSize={48} />
        </BarChart>
      </ResponsiveContainer>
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
