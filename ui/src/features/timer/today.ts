import { queryOptions, useQuery } from "@tanstack/react-query";
import { listEntriesInRange } from "@/lib/commands";
import { endOfDay, startOfDay } from "@/lib/dates";
import { queryKeys, shellQuery, utcDayKey } from "@/lib/query-client";
import type { TimeEntry } from "@/lib/schemas";
import { useToday } from "@/lib/use-today";

/** Local midnight to 23:59:59.999 local of the day `date` falls on. */
export function todayRange(date: Date): { from: Date; to: Date } {
  return { from: startOfDay(date), to: endOfDay(date) };
}

const NO_ENTRIES: TimeEntry[] = [];

/** The entries of the day `today` (local midnight) falls on, newest first. */
export function todayEntriesQuery(today: Date) {
  const { from, to } = todayRange(today);
  return queryOptions({
    queryKey: queryKeys.entriesToday(utcDayKey(from)),
    queryFn: shellQuery(NO_ENTRIES, () => listEntriesInRange(from, to, 100)),
  });
}

/** Today's entries; a new day (midnight, or a wake after it) asks for the new day's. */
export function useTodayEntries() {
  return useQuery(todayEntriesQuery(useToday()));
}
