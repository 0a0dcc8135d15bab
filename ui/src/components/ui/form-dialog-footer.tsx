import { Button } from "@/components/ui/button";
import { DialogClose, DialogFooter } from "@/components/ui/dialog";

export interface FormDialogFooterProps {
  /** The id of the dialog's form, which the submit button sends from outside it. */
  form: string;
  /** While the form's call is on its way both buttons are off and the submit one says so. */
  pending: boolean;
  submitLabel: string;
  pendingLabel: string;
}

/** The footer of a dialog that holds a form: "Bekor qilish" closes it, the other button submits. */
export function FormDialogFooter({ form, pending, submitLabel, pendingLabel }: FormDialogFooterProps) {
  return (
    <DialogFooter>
      <DialogClose asChild>
        <Button type="button" variant="outline" disabled={pending}>
          Bekor qilish
        </Button>
      </DialogClose>
      <Button type="submit" form={form} disabled={pending}>
        {pending ? pendingLabel : submitLabel}
      </Button>
    </DialogFooter>
  );
}
