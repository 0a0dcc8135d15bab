import { zodResolver } from "@hookform/resolvers/zod";
import { useMutation } from "@tanstack/react-query";
import { useEffect, useMemo, useRef, useState, type FormEvent, type KeyboardEvent } from "react";
import { Controller, useForm } from "react-hook-form";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { FormDialogFooter } from "@/components/ui/form-dialog-footer";
import { Input } from "@/components/ui/input";
import { Label } from "@/components/ui/label";
import { updateEntry } from "@/lib/commands";
import { failureText } from "@/lib/errors";
import { useInvalidateAfter } from "@/lib/query-client";
import type { TimeEntry } from "@/lib/schemas";
import { useProjects } from "@/lib/use-projects";
import {
  editEntryFormSchema,
  editEntryInitialValues,
  editEntryUpdate,
  longEntryMessage,
  longEntrySeconds,
  type EditEntryFormInput,
  type TimeField,
  type EditEntryFormValues,
} from "./edit-entry-form";

interface EditEntryDialogProps {
  entry: TimeEntry;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** Where the focus goes back when the dialog closes; the dialog has no trigger of its own. */
  returnFocusTo?: HTMLElement;
}

function FieldMessage({ message }: { message?: string }) {
  return message ? <p className="text-xs text-destructive">{message}</p> : null;
}

export function EditEntryDialog({ entry, open, onOpenChange, returnFocusTo }: EditEntryDialogProps) {
  const { data: projects } = useProjects(true);
  const invalidateAfter = useInvalidateAfter();
  const [errorLine, setErrorLine] = useState<string | null>(null);

  const { description, projectId, startedAt, endedAt, isBillable } = entry;
  // Keyed by the values, so a refetched but unchanged entry does not wipe the user's edits.
  const edited = useMemo(
    () => ({ description, projectId, startedAt, endedAt, isBillable }),
    [description, projectId, startedAt, endedAt, isBillable],
  );
  const initialValues = useMemo(() => editEntryInitialValues(edited), [edited]);
  // The date fields' controls, asked at each check whether they hold a date they cannot read.
  const timeInputs = useRef<Partial<Record<TimeField, HTMLInputElement | null>>>({});
  const resolver = useMemo(
    () => zodResolver(editEntryFormSchema(edited, (field) => timeInputs.current[field]?.validity.badInput === true)),
    [edited],
  );
  // The times of a change that would make the entry longer than a day, saved on the next submit.
  const [longAsked, setLongAsked] = useState<{ start: string; end: string; seconds: number } | null>(null);

  const form = useForm<EditEntryFormInput, unknown, EditEntryFormValues>({
    resolver,
    defaultValues: initialValues,
  });
  const { errors } = form.formState;
  const [startLocal, endLocal] = form.watch(["startedAtLocal", "endedAtLocal"]);
  const longLine =
    longAsked && longAsked.start === startLocal && longAsked.end === endLocal
      ? longEntryMessage(longAsked.seconds)
      : undefined;
  const registerTime = (field: TimeField) => {
    const registered = form.register(field);
    return {
      ...registered,
      ref: (element: HTMLInputElement | null) => {
        timeInputs.current[field] = element;
        registered.ref(element);
      },
    };
  };

  useEffect(() => {
    if (open) form.reset(initialValues);
  }, [open, initialValues, form]);

  const save = useMutation({
    mutationFn: updateEntry,
    onSuccess: () => {
      onOpenChange(false);
      void invalidateAfter("updateEntry");
    },
    onError: (error) => setErrorLine(failureText(error, "Xato")),
  });

  const handleOpenChange = (next: boolean) => {
    onOpenChange(next);
    if (!next) {
      setErrorLine(null);
      setLongAsked(null);
    }
  };

  // Each submit starts with its own messages only, also when a field rule stops it. A change that
  // makes the entry longer than a day first says how long; the same times submitted again are saved.
  const onSubmit = (event: FormEvent<HTMLFormElement>) => {
    setErrorLine(null);
    return form.handleSubmit((values) => {
      const seconds = longEntrySeconds(edited, values);
      const asked = longAsked?.start === values.startedAtLocal && longAsked.end === values.endedAtLocal;
      if (seconds !== null && !asked) {
        setLongAsked({ start: values.startedAtLocal, end: values.endedAtLocal, seconds });
        return;
      }
      save.mutate(editEntryUpdate(entry.id, edited, values));
    })(event);
  };

  // Enter in any field saves. The form does it itself rather than leave it to each control: the
  // AM/PM part of a date-and-time field takes every key it is given and submits nothing. A held
  // key's repeats are not a second Enter, which would confirm a long entry unasked.
  const onKeyDown = (event: KeyboardEvent<HTMLFormElement>) => {
    if (event.key !== "Enter" || event.nativeEvent.isComposing) return;
    if (!(event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement)) return;
    event.preventDefault();
    if (!event.repeat) event.currentTarget.requestSubmit();
  };

  return (
    <Dialog open={open} onOpenChange={handleOpenChange}>
      <DialogContent returnFocusTo={returnFocusTo}>
        <DialogHeader>
          <DialogTitle>Yozuvni tahrirlash</DialogTitle>
          <DialogDescription>Tavsif, loyiha va vaqt oralig'ini o'zgartiring.</DialogDescription>
        </DialogHeader>
        <form id="edit-entry-form" className="space-y-4" noValidate onSubmit={onSubmit} onKeyDown={onKeyDown}>
          <div className="space-y-2">
            <Label htmlFor="edit-description">Tavsif</Label>
            <Input
              id="edit-description"
              autoFocus
              placeholder="Nima ustida ishladingiz?"
              aria-invalid={errors.description ? true : undefined}
              {...form.register("description")}
            />
            <FieldMessage message={errors.description?.message} />
          </div>
          <div className="space-y-2">
            <Label htmlFor="edit-project">Loyiha</Label>
            {/* Controlled, so the chosen project shows even when the list arrives after the reset. */}
            <Controller
              control={form.control}
              name="projectId"
              render={({ field }) => (
                <select
                  id="edit-project"
                  className="flex h-9 w-full rounded-md border border-input bg-transparent px-3 py-1 text-sm shadow-sm focus-visible:outline-none focus-visible:ring-1 focus-visible:ring-ring"
                  {...field}
                  onChange={(event) => {
                    field.onChange(event);
                    void form.trigger("projectId");
                  }}
                >
                  {/* The core keeps a stored project when sent none, so it cannot be taken away. */}
                  <option value="" disabled={initialValues.projectId !== ""}>
                    — Loyihasiz —
                  </option>
                  {projects.map((p) => (
                    <option key={p.id} value={p.id}>
                      {p.isArchived ? `${p.name} (arxiv)` : p.name}
                    </option>
                  ))}
                </select>
              )}
            />
          </div>
          <div className="grid grid-cols-2 gap-3">
            <div className="space-y-2">
              <Label htmlFor="edit-started">Boshlanish</Label>
              <Input
                id="edit-started"
                type="datetime-local"
                aria-invalid={errors.startedAtLocal ? true : undefined}
                {...registerTime("startedAtLocal")}
              />
              <FieldMessage message={errors.startedAtLocal?.message} />
            </div>
            <div className="space-y-2">
              <Label htmlFor="edit-ended">Tugash</Label>
              <Input
                id="edit-ended"
                type="datetime-local"
                aria-invalid={errors.endedAtLocal ? true : undefined}
                aria-describedby={longLine ? "edit-ended-long" : undefined}
                {...registerTime("endedAtLocal")}
              />
              <FieldMessage message={errors.endedAtLocal?.message} />
              <div id="edit-ended-long" role="status">
                {longLine ? <p className="text-xs text-destructive">{longLine}</p> : null}
              </div>
            </div>
          </div>
          <label className="flex items-center gap-2 text-sm">
            <input
              type="checkbox"
              className="h-4 w-4 rounded border-input accent-primary"
              {...form.register("isBillable")}
            />
            Billable (fakturaga kiritiladi)
          </label>
          {errorLine ? <p className="text-sm text-destructive">{errorLine}</p> : null}
        </form>
        <FormDialogFooter
          form="edit-entry-form"
          pending={save.isPending}
          submitLabel="Saqlash"
          pendingLabel="Saqlanmoqda..."
        />
      </DialogContent>
    </Dialog>
  );
}

/** The dialog for the chosen entry, if any; it leaves the page when it reports closing. */
export function ChosenEntryDialog({
  entry,
  returnFocusTo,
  onClose,
}: {
  entry: TimeEntry | null;
  returnFocusTo?: HTMLElement;
  onClose: () => void;
}) {
  if (!entry) return null;
  return (
    <EditEntryDialog
      entry={entry}
      returnFocusTo={returnFocusTo}
      open
      onOpenChange={(open) => {
        if (!open) onClose();
      }}
    />
  );
}
