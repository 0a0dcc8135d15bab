interface Snapshot {
  durationSec: number;
  windowTitle: string;
  processName: string;
  isIdle: boolean;
}

export interface ProcessGroup {
  process: string;
  total: number;
  idle: number;
  lastTitle: string;
}

export interface ActivityTotals {
  all: number;
  idle: number;
  active: number;
}

/**
 * Groups snapshots by process in reply order, largest total first; equal
 * totals keep the order in which their process first occurs (stable sort).
 */
export function groupByProcess(snapshots: readonly Snapshot[]): ProcessGroup[] {
  const groups = new Map<string, ProcessGroup>();
  for (const snap of snapshots) {
    let group = groups.get(snap.processName);
    if (!group) {
      group = { process: snap.processName, total: 0, idle: 0, lastTitle: snap.windowTitle };
      groups.set(snap.processName, group);
    }
    group.total += snap.durationSec;
    if (snap.isIdle) group.idle += snap.durationSec;
    group.lastTitle = snap.windowTitle;
  }
  return [...groups.values()].sort((a, b) => b.total - a.total);
}

export function activityTotals(groups: readonly ProcessGroup[]): ActivityTotals {
  let all = 0;
  let idle = 0;
  for (const group of groups) {
    all += group.total;
    idle += group.idle;
  }
  return { all, idle, active: all - idle };
}

export function groupShare(group: ProcessGroup, all: number): number {
  return all > 0 ? Math.round((group.total / all) * 100) : 0;
}

/** Mostly idle time is drawn muted; exactly half idle still counts as active. */
export function groupBarClass(group: ProcessGroup): string {
  return group.idle > group.total / 2 ? "bg-muted-foreground/40" : "bg-primary";
}
