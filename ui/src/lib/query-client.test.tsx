import { onlineManager, QueryObserver } from "@tanstack/react-query";
import { invalidateAfter, invalidations, queryClient, queryKeys, utcDayKey, type ChangeCall } from "@/lib/query-client";
import { installFakeShell } from "@/test/fake-shell";
import { createTestQueryClient } from "@/test/render";

const allKeys = {
  timer: queryKeys.timerRunning,
  today: queryKeys.entriesToday("2026-06-09"),
  week: queryKeys.entriesWeek("2026-06-07"),
  day: queryKeys.entriesCalendarDay("2026-06-09"),
  reports7: queryKeys.entriesReports("7d", "2026-06-09"),
  reports30: queryKeys.entriesReports("30d", "2026-06-09"),
  todayTargets: queryKeys.entriesTodayTargets("2026-06-09"),
  weekTargets: queryKeys.entriesWeekTargets("2026-06-07"),
  expenses: queryKeys.entriesExpensesWeek("2026-06-07"),
  projectsAll: queryKeys.projects(true),
  projectsActive: queryKeys.projects(false),
  activity: queryKeys.activityToday("2026-06-09"),
};
type Name = keyof typeof allKeys;
const entryNames: Name[] = ["today", "week", "day", "reports7", "reports30", "todayTargets", "weekTargets", "expenses"];

describe("invalidations", () => {
  it.each<[ChangeCall, Name[]]>([
    ["startTimer", [...entryNames, "timer"]],
    ["stopTimer", [...entryNames, "timer"]],
    ["updateEntry", entryNames],
    ["deleteEntry", entryNames],
    ["createProject", ["projectsAll", "projectsActive"]],
    ["updateProject", ["projectsAll", "projectsActive"]],
  ])("%s marks exactly these keys stale", async (call, stale) => {
    const client = createTestQueryClient();
    for (const key of Object.values(allKeys)) client.setQueryData(key, []);
    await invalidateAfter(client, call);
    const marked = (Object.keys(allKeys) as Name[]).filter((n) => client.getQueryState(allKeys[n])?.isInvalidated);
    expect(marked.sort()).toEqual([...stale].sort());
  });

  it("invalidates entries before the timer", () => {
    expect(invalidations.startTimer).toEqual([["entries"], ["timer"]]);
    expect(invalidations.stopTimer).toEqual([["entries"], ["timer"]]);
  });

  it("fetches a key in use again at once and only marks the others", async () => {
    const shell = installFakeShell().answer("list_entries_in_range", []);
    const client = createTestQueryClient();
    client.setQueryData(allKeys.reports30, []);
    const observer = new QueryObserver(client, {
      queryKey: allKeys.today,
      queryFn: () => shell.invoke("list_entries_in_range", {}),
    });
    const unsubscribe = observer.subscribe(() => {});
    await vi.waitFor(() => expect(observer.getCurrentResult().isSuccess).toBe(true));
    await invalidateAfter(client, "deleteEntry");
    expect(shell.calls).toHaveLength(2);
    expect(client.getQueryState(allKeys.reports30)?.isInvalidated).toBe(true);
    unsubscribe();
  });
});

describe("queryClient", () => {
  it("has the page's defaults", () => {
    const { queries, mutations } = queryClient.getDefaultOptions();
    expect(queries).toMatchObject({ staleTime: 30_000, refetchOnWindowFocus: false, retry: 1, retryDelay: 1_000 });
    expect(mutations).toMatchObject({ retry: 0 });
  });

  it("runs queries and changes while the desktop reports itself offline", async () => {
    onlineManager.setOnline(false);
    try {
      const client = createTestQueryClient();
      await expect(client.fetchQuery({ queryKey: ["offline"], queryFn: () => Promise.resolve(1) })).resolves.toBe(1);
      const change = client.getMutationCache().build(client, { mutationFn: () => Promise.resolve(2) });
      await expect(change.execute(undefined)).resolves.toBe(2);
    } finally {
      onlineManager.setOnline(true);
    }
  });

  it("keys weeks and days by the UTC date of their local start", () => {
    const monday = new Date(Date.UTC(2026, 5, 7, 19, 0));
    expect(utcDayKey(monday)).toBe("2026-06-07");
    expect(queryKeys.entriesWeek(utcDayKey(monday))).toEqual(["entries", "week", "2026-06-07"]);
  });
});
