import { addDays, dayLabel, eachDay, endOfDay, startOfDay } from "@/lib/dates";
import type { ReportPeriod } from "@/lib/query-client";
import { NO_PROJECT_COLOR } from "@/lib/schemas";

export const reportPeriods: readonly { key: ReportPeriod; label: string; days: number }[] = [
  { key: "7d", label: "7 kun", days: 7 },
  { key: "30d", label: "30 kun", days: 30 },
  { key: "90d", label: "90 kun", days: 90 },
];

export const NO_PROJECT_NAME = "Loyihasiz";

interface ReportEntry {
  projectId: string | null;
  startedAt: string;
  durationSec: number | null;
}

interface NamedProject {
  id: string;
  name: string;
  color: string;
}

export interface DayBucket {
  label: string;
  sec: number;
  hours: number;
}

export interface ProjectShare {
  projectId: string | null;
  name: string;
  color: string;
  sec: number;
}

/** The last `days` local days up to the end of today; counted in calendar days, as a day with a clock change is not 24 hours long. */
export function reportRange(days: number, now: Date = new Date()): { from: Date; to: Date } {
  return {
    from: startOfDay(addDays(now, 1 - days)),
    to: endOfDay(now),
  };
}

/** Finished entries summed by the local day they started on; every day of the range gets a row. */
export function dayBuckets(entries: readonly ReportEntry[], from: Date, to: Date): DayBucket[] {
  const byDay = new Map<number, number>();
  for (const entry of entries) {
    if (entry.durationSec === null) continue;
    const day = startOfDay(new Date(entry.startedAt)).getTime();
    byDay.set(day, (byDay.get(day) ?? 0) + entry.durationSec);
  }
  return eachDay(from, to).map((day) => {
    const sec = byDay.get(day.getTime()) ?? 0;
    return { label: dayLabel(day), sec, hours: sec / 3600 };
  });
}

/**
 * Finished entries summed per project id, largest first; equal sums keep the
 * order of their first entry in the reply (the sort is stable).
 */
export function projectShares(entries: readonly ReportEntry[], projects: readonly NamedProject[]): ProjectShare[] {
  const sums = new Map<string | null, number>();
  for (const entry of entries) {
    if (entry.durationSec === null) continue;
    sums.set(entry.projectId, (sums.get(entry.projectId) ?? 0) + entry.durationSec);
  }
  const byId = new Map(projects.map((p) => [p.id, p]));
  return [...sums]
    .map(([projectId, sec]) => {
      const project = projectId === null ? undefined : byId.get(projectId);
      return {
        projectId,
        name: project?.name ?? NO_PROJECT_NAME,
        color: project?.color ?? NO_PROJECT_COLOR,
        sec,
      };
    })
    .sort((a, b) => b.sec - a.sec);
}

export function totalSeconds(buckets: readonly DayBucket[]): number {
  return buckets.reduce((sum, bucket) => sum + bucket.sec, 0);
}

export function sharePercent(sec: number, total: number): number {
  return total > 0 ? Math.round((sec / total) * 100) : 0;
}
