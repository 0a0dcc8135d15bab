import { z } from "zod";
import { fromLocalInputValue, toLocalInputValue } from "@/lib/dates";
import type { TimeEntry, UpdateEntryInput } from "@/lib/schemas";

export const editEntryFormSchema = z
  .object({
    description: z.string().trim().max(500),
    projectId: z.string(),
    startedAtLocal: z.string().min(1, "Boshlanish vaqti kerak"),
    endedAtLocal: z.string().min(1, "Tugash vaqti kerak"),
    isBillable: z.boolean(),
  })
  // Runs even when a field rule failed; the field's own message comes first.
  .superRefine((values, ctx) => {
    const start = fromLocalInputValue(values.startedAtLocal);
    const end = fromLocalInputValue(values.endedAtLocal);
    if (start === null || end === null || Date.parse(end) <= Date.parse(start)) {
      ctx.addIssue({
        code: z.ZodIssueCode.custom,
        path: ["endedAtLocal"],
        message: "Tugash boshlanishdan keyin bo'lsin",
      });
    }
  });

export type EditEntryFormInput = z.input<typeof editEntryFormSchema>;
export type EditEntryFormValues = z.output<typeof editEntryFormSchema>;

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

// The whole-form rule has already converted both times.
function checkedInstant(local: string): string {
  const iso = fromLocalInputValue(local);
  if (iso === null) throw new Error(`unchecked local time: ${local}`);
  return iso;
}

/** The update sent for validated form values: empty texts become null. */
export function editEntryUpdate(id: string, values: EditEntryFormValues): UpdateEntryInput {
  return {
    id,
    description: values.description === "" ? null : values.description,
    projectId: values.projectId === "" ? null : values.projectId,
    startedAt: checkedInstant(values.startedAtLocal),
    endedAt: checkedInstant(values.endedAtLocal),
    isBillable: values.isBillable,
  };
}
