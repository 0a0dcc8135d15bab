import { pad2 } from "@/lib/dates";

function wholeSeconds(seconds: number): number {
  return Math.max(0, Math.floor(seconds));
}

/** 3661 -> "01:01:01"; hours are never cut. */
export function formatClock(seconds: number): string {
  const t = wholeSeconds(seconds);
  const hours = Math.floor(t / 3600);
  const minutes = Math.floor((t % 3600) / 60);
  return `${pad2(hours)}:${pad2(minutes)}:${pad2(t % 60)}`;
}

/** 3660 -> "1h 1m", 3600 -> "1h", 59 -> "0m". */
export function formatDuration(seconds: number): string {
  const t = wholeSeconds(seconds);
  const hours = Math.floor(t / 3600);
  const minutes = Math.floor((t % 3600) / 60);
  if (hours === 0) return `${minutes}m`;
  if (minutes === 0) return `${hours}h`;
  return `${hours}h ${minutes}m`;
}
