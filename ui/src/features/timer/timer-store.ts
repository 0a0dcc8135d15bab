import { create } from "zustand";
import { createJSONStorage, persist } from "zustand/middleware";
import type { TimeEntry } from "@/lib/schemas";

export interface RunningTimer {
  id: string;
  startedAtMs: number;
  description: string | null;
  projectId: string | null;
  projectName: null;
  projectColor: null;
}

interface TimerFields {
  running: RunningTimer | null;
  pendingDescription: string | null;
  pendingProjectId: string | null;
}

export interface TimerState extends TimerFields {
  setRunning: (running: RunningTimer | null) => void;
  setPendingDescription: (description: string | null) => void;
  patchRunning: (patch: Partial<RunningTimer>) => void;
}

export const TIMER_STORAGE_KEY = "kelvodrim:timer";

export const timerDefaults: TimerFields = { running: null, pendingDescription: null, pendingProjectId: null };

export function runningFromEntry(entry: TimeEntry): RunningTimer {
  return {
    id: entry.id,
    startedAtMs: Date.parse(entry.startedAt),
    description: entry.description,
    projectId: entry.projectId,
    projectName: null,
    projectColor: null,
  };
}

// Stored as {"state": {...}, "version": 0}. Another version is ignored with a console error and
// unparsable text silently; the defaults stay until the next change overwrites it.
export const useTimerStore = create<TimerState>()(
  persist(
    (set) => ({
      ...timerDefaults,
      setRunning: (running) => set({ running }),
      setPendingDescription: (pendingDescription) => set({ pendingDescription }),
      patchRunning: (patch) => set((s) => (s.running ? { running: { ...s.running, ...patch } } : s)),
    }),
    {
      name: TIMER_STORAGE_KEY,
      version: 0,
      storage: createJSONStorage(() => window.localStorage),
      partialize: ({ running, pendingDescription, pendingProjectId }): TimerFields => ({
        running,
        pendingDescription,
        pendingProjectId,
      }),
    },
  ),
);
