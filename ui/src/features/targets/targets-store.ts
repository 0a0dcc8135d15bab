import { create } from "zustand";
import { persist } from "zustand/middleware";

export const TARGETS_STORAGE_KEY = "kelvodrim:targets";

interface TargetHours {
  dailyHours: number;
  weeklyHours: number;
}

export interface TargetsState extends TargetHours {
  setDailyHours: (hours: number) => void;
  setWeeklyHours: (hours: number) => void;
}

const DEFAULTS: TargetHours = { dailyHours: 8, weeklyHours: 40 };

/**
 * Whole hours within the limits, or null for something that is no number (an
 * emptied field reads as NaN): the store then keeps its last valid value.
 */
export function targetHours(value: number, max: number): number | null {
  if (!Number.isFinite(value)) return null;
  return Math.min(max, Math.max(0, Math.round(value)));
}

// Stored values are taken as they are (no limits on loading), but a value that
// is not a number would turn every target sum into NaN, so that key keeps its default.
function mergeStored(stored: unknown, current: TargetsState): TargetsState {
  if (typeof stored !== "object" || stored === null) return current;
  const merged = { ...current };
  for (const key of ["dailyHours", "weeklyHours"] as const) {
    const value = (stored as Partial<Record<keyof TargetHours, unknown>>)[key];
    if (typeof value === "number" && Number.isFinite(value)) merged[key] = value;
  }
  return merged;
}

/** One store per page; loading never writes, only a change does. */
export function createTargetsStore() {
  return create<TargetsState>()(
    persist(
      (set) => ({
        ...DEFAULTS,
        setDailyHours: (hours) => {
          const dailyHours = targetHours(hours, 24);
          if (dailyHours !== null) set({ dailyHours });
        },
        setWeeklyHours: (hours) => {
          const weeklyHours = targetHours(hours, 168);
          if (weeklyHours !== null) set({ weeklyHours });
        },
      }),
      {
        name: TARGETS_STORAGE_KEY,
        version: 0,
        partialize: ({ dailyHours, weeklyHours }) => ({ dailyHours, weeklyHours }),
        merge: mergeStored,
      },
    ),
  );
}

export const useTargetsStore = createTargetsStore();
