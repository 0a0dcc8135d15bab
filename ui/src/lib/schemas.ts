import { z } from "zod";
import { daysInMonth } from "@/lib/dates";
import { trimmedText } from "@/lib/text";

// Every reply form the core writes: a signed year of four or more digits outside 0-9999, a
// leap second (60) at any minute, a fraction of any length; always "Z", never an offset.
const INSTANT = /^([+-]\d{4,}|\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d+))?)?Z$/;

/**
 * The instant an accepted text stands for, as a text the page's date functions read: the text
 * itself, unless it holds a leap second or a year that they cannot read; null when not accepted.
 */
export function readableInstant(text: string): string | null {
  const m = INSTANT.exec(text);
  if (!m) return null;
  const [year, month, day, hour, minute] = [m[1], m[2], m[3], m[4], m[5]].map(Number);
  const second = m[6] === undefined ? 0 : Number(m[6]);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null;
  if (hour > 23 || minute > 59 || second > 60) return null;
  if (second < 60 && /^\d{4}$/.test(m[1])) return text;
  // A leap second is the moment the next minute begins; the date functions know no second 60.
  const date = new Date(0);
  date.setUTCFullYear(year, month - 1, day);
  date.setUTCHours(hour, minute, second, Number(((m[7] ?? "") + "000").slice(0, 3)));
  return Number.isNaN(date.getTime()) ? text : date.toISOString();
}

/** UTC instant text ending in "Z" with a real Gregorian date; no numeric offset. */
export const isoDateTime = z.string().transform((text, ctx) => {
  const readable = readableInstant(text);
  if (readable === null) {
    ctx.addIssue({ code: z.ZodIssueCode.invalid_string, validation: "datetime", message: "Invalid datetime" });
    return z.NEVER;
  }
  return readable;
});

const nullableText = z.string().nullable();
/** The most characters (code points) a description may have. */
export const DESCRIPTION_MAX = 500;

const description = trimmedText(DESCRIPTION_MAX).nullable().optional();

export const projectSchema = z.object({
  id: z.string(),
  name: z.string(),
  color: z.string(),
  isArchived: z.boolean(),
  hourlyRate: z.number().nullable(),
  currency: nullableText,
  createdAt: z.string(),
  updatedAt: z.string(),
});

export const timeEntrySourceSchema = z.enum(["manual", "timer", "auto-tracker"]);

export const timeEntrySchema = z.object({
  id: z.string(),
  projectId: nullableText,
  taskId: nullableText,
  description: nullableText,
  startedAt: isoDateTime,
  endedAt: isoDateTime.nullable(),
  durationSec: z.number().nullable(),
  isBillable: z.boolean(),
  source: timeEntrySourceSchema,
  createdAt: isoDateTime,
  updatedAt: isoDateTime,
});

export const activitySnapshotSchema = z.object({
  id: z.string(),
  capturedAt: isoDateTime,
  durationSec: z.number(),
  windowTitle: z.string(),
  processName: z.string(),
  category: nullableText,
  convertedTo: nullableText,
  isIdle: z.boolean(),
});

export const hexColorSchema = z.string().regex(/^#[0-9a-fA-F]{6}$/, "Rang HEX formatida bo'lsin (#RRGGBB)");

export const DEFAULT_PROJECT_COLOR = "#6366F1";
/** Time with no project, or whose project is gone, in every screen that colours by project. */
export const NO_PROJECT_COLOR = "#A1A1AA";

export const createProjectSchema = z.object({
  name: trimmedText(80, { length: 1, message: "Loyiha nomi bo'sh bo'lmasin" }),
  color: hexColorSchema.default(DEFAULT_PROJECT_COLOR),
  hourlyRate: z.number().min(0).nullable().optional(),
  currency: nullableText.optional(),
});

export const updateProjectSchema = z.object({
  id: z.string(),
  name: trimmedText(80, { length: 1 }).optional(),
  color: hexColorSchema.optional(),
  hourlyRate: z.number().min(0).nullable().optional(),
  currency: nullableText.optional(),
  isArchived: z.boolean().optional(),
});

export const startTimerSchema = z.object({
  description,
  projectId: nullableText.optional(),
  taskId: nullableText.optional(),
  isBillable: z.boolean().default(false),
});

export const stopTimerSchema = z.object({
  entryId: z.string(),
  endedAt: isoDateTime.optional(),
});

export const updateEntrySchema = z.object({
  id: z.string(),
  description,
  projectId: nullableText.optional(),
  taskId: nullableText.optional(),
  startedAt: isoDateTime.optional(),
  endedAt: isoDateTime.optional(),
  isBillable: z.boolean().optional(),
});

export type Project = z.infer<typeof projectSchema>;
export type TimeEntry = z.infer<typeof timeEntrySchema>;
export type TimeEntrySource = z.infer<typeof timeEntrySourceSchema>;
export type ActivitySnapshot = z.infer<typeof activitySnapshotSchema>;
export type CreateProjectInput = z.input<typeof createProjectSchema>;
export type UpdateProjectInput = z.input<typeof updateProjectSchema>;
export type StartTimerInput = z.input<typeof startTimerSchema>;
export type StopTimerInput = z.input<typeof stopTimerSchema>;
export type UpdateEntryInput = z.input<typeof updateEntrySchema>;
