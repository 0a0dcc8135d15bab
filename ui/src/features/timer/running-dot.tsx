import { useElapsedSeconds } from "@/features/timer/use-elapsed-seconds";
import { mergeClasses } from "@/lib/merge-classes";

/**
 * The running indicator: full and 55 % opacity in turn, one step with each second of the clock (both
 * follow the same tick), so it changes only in the frame that repaints the clock anyway. An endless
 * CSS animation would have the engine paint the whole window at the display's frame rate for as
 * long as the timer runs.
 */
export function RunningDot({ startedAtMs }: { startedAtMs: number }) {
  const elapsedSeconds = useElapsedSeconds(startedAtMs);
  return (
    <span
      className={mergeClasses("ml-1 h-2 w-2 rounded-full bg-running", elapsedSeconds % 2 === 1 && "opacity-[0.55]")}
      aria-hidden="true"
    />
  );
}
