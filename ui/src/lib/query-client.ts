import { MutationCache, QueryClient, useQueryClient, type QueryKey } from "@tanstack/react-query";
import { useCallback } from "react";
import { isShellAvailable } from "@/lib/bridge";
import { noteChangeTaken, noteFileFault } from "@/lib/file-fault";

export function createQueryClient(): QueryClient {
  // Every call goes to the program on this machine, never over a network: whether the desktop is
  // online must not hold any of them back (the cache's default pauses calls while offline).
  return new QueryClient({
    // A change that fails because of the data file tells the whole page, whichever screen made it;
    // the next change taken tells it that the file takes writes again.
    mutationCache: new MutationCache({ onError: noteFileFault, onSuccess: noteChangeTaken }),
    defaultOptions: {
      queries: {
        staleTime: 30_000,
        refetchOnWindowFocus: false,
        retry: 1,
        retryDelay: 1_000,
        networkMode: "always",
      },
      mutations: { retry: 0, networkMode: "always" },
    },
  });
}

/** The one cache client of the page. Nothing in it is persisted. */
export const queryClient = createQueryClient();

/** The first ten characters (the UTC date) of a date's instant text, as used in week and day keys. */
export function utcDayKey(date: Date): string {
  return date.toISOString().slice(0, 10);
}

export type ReportPeriod = "7d" | "30d" | "90d";

export const queryKeys = {
  timer: ["timer"] as const,
  timerRunning: ["timer", "running"] as const,
  entries: ["entries"] as const,
  /** `dayKey`: `utcDayKey` of today's local midnight, so that a new day is a new query. */
  entriesToday: (dayKey: string) => ["entries", "today", dayKey] as const,
  /** `weekKey`: `utcDayKey` of the shown week's Monday 00:00 local. */
  entriesWeek: (weekKey: string) => ["entries", "week", weekKey] as const,
  /** `dayKey`: `utcDayKey` of the shown day's local midnight. */
  entriesCalendarDay: (dayKey: string) => ["entries", "calendar-day", dayKey] as const,
  /** `dayKey`: as for `entriesToday`, the period's last day. */
  entriesReports: (period: ReportPeriod, dayKey: string) => ["entries", "reports", period, dayKey] as const,
  entriesTodayTargets: (dayKey: string) => ["entries", "today-targets", dayKey] as const,
  entriesWeekTargets: (weekKey: string) => ["entries", "week-targets", weekKey] as const,
  entriesExpensesWeek: (weekKey: string) => ["entries", "expenses-week", weekKey] as const,
  projectsAll: ["projects"] as const,
  projects: (includeArchived: boolean) => ["projects", { includeArchived }] as const,
  activityToday: (dayKey: string) => ["activity", "today", dayKey] as const,
};

/** Which prefixes each successful change marks stale, in order. */
export const invalidations = {
  startTimer: [queryKeys.entries, queryKeys.timer],
  stopTimer: [queryKeys.entries, queryKeys.timer],
  updateEntry: [queryKeys.entries],
  deleteEntry: [queryKeys.entries],
  createProject: [queryKeys.projectsAll],
  updateProject: [queryKeys.projectsAll],
} as const satisfies Record<string, readonly QueryKey[]>;

export type ChangeCall = keyof typeof invalidations;

/** Call after a change has succeeded; a failed change invalidates nothing. */
export async function invalidateAfter(client: QueryClient, call: ChangeCall): Promise<void> {
  // Each prefix is marked stale in the table's order; the refetches then run side by side.
  await Promise.all(invalidations[call].map((queryKey) => client.invalidateQueries({ queryKey })));
}

/** `invalidateAfter` bound to the cache client of the component's tree. */
export function useInvalidateAfter(): (call: ChangeCall) => Promise<void> {
  const client = useQueryClient();
  return useCallback((call: ChangeCall) => invalidateAfter(client, call), [client]);
}

/** Wraps a query function so that it yields `fallback` without calling anything when the shell is absent. */
export function shellQuery<T>(fallback: T, fn: () => Promise<T>): () => Promise<T> {
  return () => (isShellAvailable() ? fn() : Promise.resolve(fallback));
}
