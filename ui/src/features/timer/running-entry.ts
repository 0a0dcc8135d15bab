import { queryOptions, useQuery } from "@tanstack/react-query";
import { getRunningEntry } from "@/lib/commands";
import { queryKeys, shellQuery } from "@/lib/query-client";

export const runningEntryQuery = queryOptions({
  queryKey: queryKeys.timerRunning,
  queryFn: shellQuery(null, getRunningEntry),
  staleTime: 300_000,
});

/** The running entry as the data file has it (null when none runs). */
export function useRunningEntry() {
  return useQuery(runningEntryQuery);
}
