import { useEffect, useState } from "react";

/** Whole seconds since `startedAtMs` (never below 0), kept current by a one-second tick. */
export function useElapsedSeconds(startedAtMs: number | null | undefined): number {
  const [, setTick] = useState(0);
  useEffect(() => {
    if (!startedAtMs) return;
    const id = window.setInterval(() => setTick((t) => t + 1), 1_000);
    return () => window.clearInterval(id);
  }, [startedAtMs]);
  if (!startedAtMs) return 0;
  return Math.max(0, Math.floor((Date.now() - startedAtMs) / 1_000));
}
