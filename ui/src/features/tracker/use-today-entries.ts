import { useQuery } from "@tanstack/react-query";
import { listEntriesInRange } from "@/lib/commands";
import { endOfDay, startOfDay } from "@/lib/dates";
import { queryKeys, shellQuery } from "@/lib/query-client";
import type { TimeEntry } from "@/lib/schemas";

/** Local midnight to 23:59:59.999 of the current day, read from the clock now. */
export function todayRange(): { from: Date; to: Date } {
  const now = new Date();
  return { from: startOfDay(now), to: endOfDay(now) };
}

const NO_ENTRIES: TimeEntry[] = [];

/** Today's entries, newest start first; refreshed when the page is shown again and stale. */
export function useTodayEntries() {
  return useQuery({
    queryKey: queryKeys.entriesToday,
    queryFn: shellQuery(NO_ENTRIES, () => {
      // The range is taken when the query runs, so a page left open overnight lists the new day.
      const { from, to } = todayRange();
      return listEntriesInRange(from, to, 100);
    }),
    refetchOnWindowFocus: true,
  });
}
