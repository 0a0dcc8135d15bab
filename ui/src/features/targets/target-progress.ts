export function sumDurations(entries: readonly { durationSec: number | null }[]): number {
  return entries.reduce((sum, entry) => sum + (entry.durationSec ?? 0), 0);
}

export interface TargetProgress {
  percent: number;
  reached: boolean;
}

/** Progress of tracked seconds against a target in seconds; a target of 0 is never reached. */
export function targetProgress(current: number, target: number): TargetProgress {
  if (!(target > 0)) return { percent: 0, reached: false };
  return { percent: Math.min(100, (current / target) * 100), reached: current >= target };
}
