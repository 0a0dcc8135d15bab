import { useQuery } from "@tanstack/react-query";
import { listEntriesInRange } from "@/lib/commands";
import { endOfWeek, startOfWeek } from "@/lib/dates";
import { queryKeys, shellQuery, utcDayKey } from "@/lib/query-client";
import type { TimeEntry } from "@/lib/schemas";

const NO_ENTRIES: TimeEntry[] = [];

/** The entries that started in the Monday-to-Sunday week containing `date`. */
export function useWeekEntries(date: Date) {
  const from = startOfWeek(date);
  const to = endOfWeek(date);
  return useQuery({
    queryKey: queryKeys.entriesWeek(utcDayKey(from)),
    queryFn: shellQuery(NO_ENTRIES, () => listEntriesInRange(from, to, 1000)),
  });
}
