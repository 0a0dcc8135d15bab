import type { ActivitySnapshot, Project, TimeEntry } from "@/lib/schemas";

/** Reply-shaped records, every key present, instants in the reply form ending in "Z". */
export function makeProject(overrides: Partial<Project> = {}): Project {
  return {
    id: "01JPROJECT0000000000000001",
    name: "Web",
    color: "#6366F1",
    isArchived: false,
    hourlyRate: null,
    currency: null,
    createdAt: "2026-06-01T08:00:00Z",
    updatedAt: "2026-06-01T08:00:00Z",
    ...overrides,
  };
}

export function makeEntry(overrides: Partial<TimeEntry> = {}): TimeEntry {
  return {
    id: "01JENTRY00000000000000001",
    projectId: null,
    taskId: null,
    description: null,
    startedAt: "2026-06-10T05:15:00.000Z",
    endedAt: "2026-06-10T06:15:00.000Z",
    durationSec: 3600,
    isBillable: false,
    source: "timer",
    createdAt: "2026-06-10T05:15:00Z",
    updatedAt: "2026-06-10T06:15:00Z",
    ...overrides,
  };
}

export function makeRunningEntry(overrides: Partial<TimeEntry> = {}): TimeEntry {
  return makeEntry({ endedAt: null, durationSec: null, ...overrides });
}

export function makeSnapshot(overrides: Partial<ActivitySnapshot> = {}): ActivitySnapshot {
  return {
    id: "01JSNAP000000000000000001",
    capturedAt: "2026-06-10T05:15:00Z",
    durationSec: 60,
    windowTitle: "Editor",
    processName: "code",
    category: null,
    convertedTo: null,
    isIdle: false,
    ...overrides,
  };
}
