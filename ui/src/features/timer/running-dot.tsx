import { useElapsedSeconds } from "@/features/timer/use-elapsed-seconds";
import { mergeClasses } from "@/lib/merge-classes";

/**
 * The running indicator: its colour full and at 55 % in turn, one step with each second of the clock
 * (both follow the same tick), so it changes only in the frame that repaints the clock anyway. An
 * endless CSS animation would have the engine paint the whole window at the display's frame rate
 * for as long as the timer runs; a step of the element's opacity would make and drop a layer each
 * second.
 */
export function RunningDot({ startedAtMs }: { startedAtMs: number }) {
  const elapsedSeconds = useElapsedSeconds(startedAtMs);
  return (
    <span
      className={mergeClasses(
        "ml-1 h-2 w-2 rounded-full",
        elapsedSeconds % 2 === 1 ? "bg-running/[0.55]" : "bg-running",
      )}
      aria-hidden="true"
    />
  );
}
