import { z } from "zod";
import { fromLocalInputValue, toLocalInputValue } from "@/lib/dates";
import { formatDuration } from "@/lib/format";
import { trimmedText } from "@/lib/text";
import { DESCRIPTION_MAX, type TimeEntry, type UpdateEntryInput } from "@/lib/schemas";

type EditedFields = Pick<TimeEntry, "description" | "projectId" | "startedAt" | "endedAt" | "isBillable">;

export function editEntryInitialValues(entry: EditedFields): EditEntryFormInput {
  return {
    description: entry.description ?? "",
    projectId: entry.projectId ?? "",
    startedAtLocal: toLocalInputValue(entry.startedAt),
    endedAtLocal: entry.endedAt === null ? "" : toLocalInputValue(entry.endedAt),
    isBillable: entry.isBillable,
  };
}

// The fields hold minutes only, so a field the user left alone stands for the stored instant,
// seconds and all; only an edited field is read from its minutes.
function fieldInstant(local: string, initialLocal: string, stored: string | null): string | null {
  if (local !== "" && local === initialLocal && stored !== null) return stored;
  return fromLocalInputValue(local);
}

export type TimeField = "startedAtLocal" | "endedAtLocal";

/** Under a date field that holds an impossible or half-filled value (it reads as empty). */
export const NO_SUCH_DATE = "Bunday sana yo'q";

// `badInput`: whether the field holds what its control cannot read as a date (31 February, or a
// part left empty), which its value alone cannot tell from an empty field.
function timeField(field: TimeField, missing: string, badInput: (field: TimeField) => boolean) {
  return z.string().superRefine((value, ctx) => {
    if (badInput(field)) ctx.addIssue({ code: z.ZodIssueCode.custom, message: NO_SUCH_DATE });
    else if (value === "") ctx.addIssue({ code: z.ZodIssueCode.custom, message: missing });
  });
}

function formFieldsWith(badInput: (field: TimeField) => boolean) {
  return z.object({
    description: trimmedText(DESCRIPTION_MAX),
    projectId: z.string(),
    startedAtLocal: timeField("startedAtLocal", "Boshlanish vaqti kerak", badInput),
    endedAtLocal: timeField("endedAtLocal", "Tugash vaqti kerak", badInput),
    isBillable: z.boolean(),
  });
}

export const FIRST_YEAR = 2000;

/** Refused under a time field whose year lies outside the years an entry can have. */
export function yearRangeMessage(now: Date = new Date()): string {
  return `Sana ${FIRST_YEAR}-yildan ${now.getFullYear() + 1}-yilgacha bo'lsin`;
}

// A date field takes a two-digit year as written ("26" is the year 26), which would store an
// entry thousands of years long that no screen shows; such a year is refused where it was typed.
function outsideYears(iso: string | null, now: Date): boolean {
  if (iso === null) return false;
  const year = new Date(iso).getFullYear();
  return year < FIRST_YEAR || year > now.getFullYear() + 1;
}

/**
 * The form's rules for editing `entry`: each changed time's year lies between 2000 and the end of
 * next year (a time left as stored is not judged: an earlier version may have stored any year),
 * and the whole-form rule compares the times that would be stored.
 */
export function editEntryFormSchema(entry: EditedFields, badInput: (field: TimeField) => boolean = () => false) {
  const initial = editEntryInitialValues(entry);
  // Runs even when a field rule failed; the field's own message comes first.
  return formFieldsWith(badInput).superRefine((values, ctx) => {
    const start = fieldInstant(values.startedAtLocal, initial.startedAtLocal, entry.startedAt);
    const end = fieldInstant(values.endedAtLocal, initial.endedAtLocal, entry.endedAt);
    const now = new Date();
    for (const [path, iso] of [
      ["startedAtLocal", start],
      ["endedAtLocal", end],
    ] as const) {
      if (values[path] !== initial[path] && outsideYears(iso, now))
        ctx.addIssue({ code: z.ZodIssueCode.custom, path: [path], message: yearRangeMessage(now) });
    }
    // A date that cannot be read has its own line; the order of the two is not judged then.
    if (badInput("startedAtLocal") || badInput("endedAtLocal")) return;
    if (start === null || end === null || Date.parse(end) <= Date.parse(start)) {
      ctx.addIssue({
        code: z.ZodIssueCode.custom,
        path: ["endedAtLocal"],
        message: "Tugash boshlanishdan keyin bo'lsin",
      });
    }
  });
}

type FormFields = ReturnType<typeof formFieldsWith>;
export type EditEntryFormInput = z.input<FormFields>;
export type EditEntryFormValues = z.output<FormFields>;

/** Longer than this, a change of the times is saved only when asked for twice. */
export const LONG_ENTRY_SEC = 24 * 3600;

/**
 * How long the entry would last when a change of its times makes it longer than a day (a slipped
 * digit in the day gives ten days), else null.
 */
export function longEntrySeconds(entry: EditedFields, values: EditEntryFormInput): number | null {
  const initial = editEntryInitialValues(entry);
  if (values.startedAtLocal === initial.startedAtLocal && values.endedAtLocal === initial.endedAtLocal) return null;
  const start = fieldInstant(values.startedAtLocal, initial.startedAtLocal, entry.startedAt);
  const end = fieldInstant(values.endedAtLocal, initial.endedAtLocal, entry.endedAt);
  if (start === null || end === null) return null;
  const seconds = (Date.parse(end) - Date.parse(start)) / 1000;
  return seconds > LONG_ENTRY_SEC ? seconds : null;
}

/** The line under the end while a long entry waits for its second save. */
export function longEntryMessage(seconds: number): string {
  return `Yozuv ${formatDuration(seconds)} davom etadi. To'g'ri bo'lsa, saqlash uchun yana Enter bosing.`;
}

// The whole-form rule has already converted both times.
function checkedInstant(local: string): string {
  const iso = fromLocalInputValue(local);
  if (iso === null) throw new Error(`unchecked local time: ${local}`);
  return iso;
}

/**
 * The update sent for validated form values: only the fields the user changed, so nothing else
 * is rewritten. An emptied description is sent as the empty text, which the core stores; a
 * project cannot be taken away (the core keeps the stored one for a null), so it is not offered.
 */
export function editEntryUpdate(id: string, entry: EditedFields, values: EditEntryFormValues): UpdateEntryInput {
  const initial = editEntryInitialValues(entry);
  const update: UpdateEntryInput = { id };
  if (values.description !== initial.description.trim()) update.description = values.description;
  if (values.projectId !== initial.projectId && values.projectId !== "") update.projectId = values.projectId;
  if (values.startedAtLocal !== initial.startedAtLocal) update.startedAt = checkedInstant(values.startedAtLocal);
  if (values.endedAtLocal !== initial.endedAtLocal) update.endedAt = checkedInstant(values.endedAtLocal);
  if (values.isBillable !== initial.isBillable) update.isBillable = values.isBillable;
  return update;
}
