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

/** Hours per day; everything not set here is the chart's own default. */
export function ReportChart({ buckets }: { buckets: DayBucket[] }) {
  const { Bar, BarChart, CartesianGrid, ResponsiveContainer, Tooltip, XAxis, YAxis } = loadChartLibrary();
  return (
    <div className="h-64 w-full">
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
