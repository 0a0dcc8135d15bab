import type { QueryClient } from "@tanstack/react-query";
import { runningEntryQuery } from "@/features/timer/timer-bar";
import { todayEntriesQuery } from "@/features/timer/today";
import { currentDay } from "@/lib/use-today";

// The fragments of the bare start address, which the index route sends on to the Tracker.
const START_FRAGMENTS = new Set(["", "#", "#/"]);

/**
 * Runs before the first render. The bare start address is given the Tracker's fragment at once (as
 * the index route would, one render and one effect later), and the calls for what the first
 * screen shows start now instead of from the effects of the components that show it.
 */
export function startFirstScreen(client: QueryClient): void {
  if (START_FRAGMENTS.has(window.location.hash)) {
    window.history.replaceState(window.history.state, "", "#/tracker");
  }
  void client.prefetchQuery(runningEntryQuery);
  if (window.location.hash.toLowerCase().replace(/\/$/, "") === "#/tracker") {
    void client.prefetchQuery(todayEntriesQuery(currentDay()));
  }
}
