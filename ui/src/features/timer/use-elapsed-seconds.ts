import { useEffect, useState } from "react";
import { usePageVisible } from "@/lib/use-page-visible";

/**
 * Whole seconds since `startedAtMs` (never below 0), kept current by a one-second tick. The tick
 * rests while the page is hidden; on coming back the value is computed at once and ticks again.
 */
export function useElapsedSeconds(startedAtMs: number | null | undefined): number {
  const [, setTick] = useState(0);
  const visible = usePageVisible();
  useEffect(() => {
    if (!startedAtMs || !visible) return;
    const id = window.setInterval(() => setTick((t) => t + 1), 1_000);
    return () => window.clearInterval(id);
  }, [startedAtMs, visible]);
  if (!startedAtMs) return 0;
  return Math.max(0, Math.floor((Date.now() - startedAtMs) / 1_000));
}
