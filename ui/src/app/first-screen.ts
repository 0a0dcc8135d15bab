import type { QueryClient } from "@tanstack/react-query";
import { runningEntryQuery } from "@/features/timer/running-entry";
import { todayEntriesQuery } from "@/features/timer/today";
import { currentDay } from "@/lib/use-today";

// The fragments of the bare start address, which the index route sends on to the Tracker.
const START_FRAGMENTS = new Set(["", "#", "#/"]);

/** How long the first render waits for the first screen's data at most. */
export const FIRST_DATA_WAIT_MS = 150;

/**
 * Runs before the first render. The bare start address is given the Tracker's fragment at once (as
 * the index route would, one render and one effect later), and the calls for what the first
 * screen shows start now instead of from the effects of the components that show it.
 *
 * Resolves once those calls have settled, or after `FIRST_DATA_WAIT_MS` at the latest, and never
 * rejects. The first render waits for it: the replies take a few milliseconds, while drawing the
 * screen in its loading state first costs the engine a whole layout and frame more before the
 * data can be shown.
 */
export function startFirstScreen(client: QueryClient): Promise<void> {
  if (START_FRAGMENTS.has(window.location.hash)) {
    window.history.replaceState(window.history.state, "", "#/tracker");
  }
  const calls = [client.prefetchQuery(runningEntryQuery)];
  if (window.location.hash.toLowerCase().replace(/\/$/, "") === "#/tracker") {
    calls.push(client.prefetchQuery(todayEntriesQuery(currentDay())));
  }
  return new Promise((resolve) => {
    const timer = window.setTimeout(resolve, FIRST_DATA_WAIT_MS);
    void Promise.all(calls).then(() => {
      window.clearTimeout(timer);
      resolve();
    });
  });
}
