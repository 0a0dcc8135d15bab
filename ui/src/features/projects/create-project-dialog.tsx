import { zodResolver } from "@hookform/resolvers/zod";
import { useMutation } from "@tanstack/react-query";
import { Plus } from "lucide-react";
import { useState, type FormEvent } from "react";
import { useForm } from "react-hook-form";
import type { z } from "zod";
import { Button } from "@/components/ui/button";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogHeader,
  DialogTitle,
  DialogTrigger,
} from "@/components/ui/dialog";
import { FormDialogFooter } from "@/components/ui/form-dialog-footer";
import { Input } from "@/components/ui/input";
import { Label } from "@/components/ui/label";
import { createProject } from "@/lib/commands";
import { failureText } from "@/lib/errors";
import { mergeClasses } from "@/lib/merge-classes";
import { useInvalidateAfter } from "@/lib/query-client";
import { createProjectSchema } from "@/lib/schemas";
import { projectPalette } from "./project-palette";

const formSchema = createProjectSchema.pick({ name: true, color: true });

type CreateFormInput = z.input<typeof formSchema>;
type CreateFormValues = z.output<typeof formSchema>;

const EMPTY_FORM: CreateFormInput = { name: "", color: projectPalette[0] };

export function CreateProjectDialog() {
  const [open, setOpen] = useState(false);
  const [errorText, setErrorText] = useState<string | null>(null);
  const invalidateAfter = useInvalidateAfter();
  // The form lives outside the dialog's content, so what was typed survives a cancel.
  const form = useForm<CreateFormInput, unknown, CreateFormValues>({
    resolver: zodResolver(formSchema),
    defaultValues: EMPTY_FORM,
  });
  const { errors } = form.formState;
  const selected = form.watch("color");

  // Outcomes land even when the dialog was closed while the call ran.
  const create = useMutation({
    mutationFn: createProject,
    onSuccess: () => {
      form.reset(EMPTY_FORM);
      setOpen(false);
      void invalidateAfter("createProject");
    },
    onError: (error) => setErrorText(failureText(error, "Xato")),
  });

  const onOpenChange = (next: boolean) => {
    setOpen(next);
    if (!next) setErrorText(null);
  };

  // Each submit starts with its own messages only, also when a field rule stops it.
  const onSubmit = (event: FormEvent<HTMLFormElement>) => {
    setErrorText(null);
    return form.handleSubmit((values) => create.mutate({ name: values.name, color: values.color }))(event);
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogTrigger asChild>
        <Button>
          <Plus className="h-4 w-4" aria-hidden="true" />
          Yangi loyiha
        </Button>
      </DialogTrigger>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Yangi loyiha</DialogTitle>
          <DialogDescription>Vaqtni guruhlash uchun loyiha yarating.</DialogDescription>
        </DialogHeader>
        <form id="create-project-form" className="space-y-4" noValidate onSubmit={onSubmit}>
          <div className="space-y-2">
            <Label htmlFor="project-name">Nomi</Label>
            <Input
              id="project-name"
              autoFocus
              aria-invalid={errors.name ? true : undefined}
              {...form.register("name")}
            />
            {errors.name ? <p className="text-xs text-destructive">{errors.name.message}</p> : null}
          </div>
          <div className="space-y-2">
            <Label>Rang</Label>
            <div className="flex flex-wrap gap-2">
              {projectPalette.map((color) => (
                <button
                  key={color}
                  type="button"
                  aria-label={`Rang ${color}`}
                  aria-pressed={selected === color}
                  className={mergeClasses(
                    "h-7 w-7 rounded-full border-2 transition-transform hover:scale-110",
                    selected === color ? "border-foreground" : "border-transparent",
                  )}
                  style={{ backgroundColor: color }}
                  onClick={() => form.setValue("color", color, { shouldValidate: true })}
                />
              ))}
            </div>
          </div>
          {errorText ? <p className="text-sm text-destructive">{errorText}</p> : null}
        </form>
        <FormDialogFooter
          form="create-project-form"
          pending={create.isPending}
          submitLabel="Yaratish"
          pendingLabel="Yaratilmoqda..."
        />
      </DialogContent>
    </Dialog>
  );
}
