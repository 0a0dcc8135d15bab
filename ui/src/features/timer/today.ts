import { queryOptions, useQuery } from "@tanstack/react-query";
import { listEntriesInRange } from "@/lib/commands";
import { queryKeys, shellQuery } from "@/lib/query-client";
import type { TimeEntry } from "@/lib/schemas";

/** Local midnight to 23:59:59.999 local of the current day, from the clock at the call. */
export function todayRange(): { from: Date; to: Date } {
  const now = new Date();
  const [y, m, d] = [now.getFullYear(), now.getMonth(), now.getDate()];
  return { from: new Date(y, m, d, 0, 0, 0, 0), to: new Date(y, m, d, 23, 59, 59, 999) };
}

const NO_ENTRIES: TimeEntry[] = [];

/** Today's entries, newest first; fetched again on becoming visible once the data is stale. */
export const todayEntriesQuery = queryOptions({
  queryKey: queryKeys.entriesToday,
  queryFn: shellQuery(NO_ENTRIES, () => {
    const { from, to } = todayRange();
    return listEntriesInRange(from, to, 100);
  }),
  refetchOnWindowFocus: true,
});

export function useTodayEntries() {
  return useQuery(todayEntriesQuery);
}
