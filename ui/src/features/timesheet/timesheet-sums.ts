import { pad2 } from "@/lib/dates";

interface SummedEntry {
  startedAt: string;
  projectId: string | null;
  durationSec: number | null;
}

interface RowProject {
  id: string;
}

export interface TimesheetRow<P> {
  /** null for the row of entries without a project. */
  project: P | null;
  cells: number[];
  total: number;
}

export interface TimesheetTable<P> {
  rows: TimesheetRow<P>[];
  dayTotals: number[];
  weekTotal: number;
}

/** Local calendar day of a date, as a map key. */
export function localDayKey(date: Date): string {
  return `${date.getFullYear()}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`;
}

/**
 * Seconds per (local start day, project); a whole entry counts on the day it
 * started and a running one adds nothing. The no-project bucket is keyed null.
 */
export function cellSums(entries: readonly SummedEntry[]): Map<string, Map<string | null, number>> {
  const sums = new Map<string, Map<string | null, number>>();
  for (const entry of entries) {
    const day = localDayKey(new Date(entry.startedAt));
    let perProject = sums.get(day);
    if (!perProject) {
      perProject = new Map();
      sums.set(day, perProject);
    }
    const key = entry.projectId ?? null;
    perProject.set(key, (perProject.get(key) ?? 0) + (entry.durationSec ?? 0));
  }
  return sums;
}

/**
 * Rows of the active projects, then the no-project row when the week has any
 * entry without a project. Entries of projects missing from the list (archived
 * ones) are in no row and therefore in no total.
 */
export function buildTimesheet<P extends RowProject>(
  days: readonly Date[],
  entries: readonly SummedEntry[],
  projects: readonly P[],
): TimesheetTable<P> {
  const sums = cellSums(entries);
  const dayKeys = days.map(localDayKey);
  const rowOf = (project: P | null): TimesheetRow<P> => {
    const id = project === null ? null : project.id;
    const cells = dayKeys.map((day) => sums.get(day)?.get(id) ?? 0);
    return { project, cells, total: cells.reduce((a, b) => a + b, 0) };
  };
  const rows = projects.map(rowOf);
  if (entries.some((e) => e.projectId === null)) rows.push(rowOf(null));
  const dayTotals = dayKeys.map((_, i) => rows.reduce((sum, row) => sum + row.cells[i], 0));
  return { rows, dayTotals, weekTotal: dayTotals.reduce((a, b) => a + b, 0) };
}
