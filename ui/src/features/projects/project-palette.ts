import { DEFAULT_PROJECT_COLOR } from "@/lib/schemas";

/** The colours a new project can take; the first is the default. */
export const projectPalette = [
  DEFAULT_PROJECT_COLOR,
  "#10B981",
  "#F59E0B",
  "#EF4444",
  "#8B5CF6",
  "#06B6D4",
  "#EC4899",
  "#84CC16",
] as const;
