import { Printer } from "lucide-react";
import { useRef } from "react";
import { Button } from "@/components/ui/button";
import {
  Dialog,
  DialogClose,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "@/components/ui/dialog";
import { currencyTotals, type InvoiceLine } from "./invoice";
import { InvoiceTable } from "./invoice-table";
import { formatMoney } from "./money";

export interface InvoiceDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  lines: InvoiceLine[];
  periodLabel: string;
  /** The button that opened it, which takes the focus back when it closes. */
  returnFocusTo?: HTMLElement | null;
}

export function InvoiceDialog({ open, onOpenChange, lines, periodLabel, returnFocusTo }: InvoiceDialogProps) {
  const totals = currencyTotals(lines);
  const closeButton = useRef<HTMLButtonElement>(null);
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent
        className="max-w-lg"
        returnFocusTo={returnFocusTo}
        closeRef={closeButton}
        onOpenAutoFocus={(event) => {
          // The footer's buttons may lie below the part of the panel a low window shows; the X
          // at the top is always in view.
          event.preventDefault();
          closeButton.current?.focus();
        }}
      >
        <DialogHeader>
          <DialogTitle>Faktura</DialogTitle>
          <DialogDescription>Billable soatlardan faktura. Chop etib PDF sifatida saqlang.</DialogDescription>
        </DialogHeader>

        {/* The print style sheet shows this block alone. */}
        <div id="print-invoice" className="space-y-5 text-sm">
          <div className="flex items-start justify-between">
            <div>
              <h2 className="text-lg font-semibold tracking-tight">FAKTURA</h2>
              <div className="text-muted-foreground">Sana: {new Date().toLocaleDateString()}</div>
            </div>
            <div className="text-right text-muted-foreground">
              <div className="font-medium text-foreground">Kelvodrim</div>
              <div>Vaqt kuzatuvi</div>
            </div>
          </div>
          <div className="text-muted-foreground">Davr: {periodLabel}</div>
          <InvoiceTable lines={lines} look="invoice" />
          <div className="space-y-1 border-t pt-3 text-right">
            {totals.map((total) => (
              <div key={total.currency} className="tabular text-base font-semibold">
                Jami: {formatMoney(total.amountMinor, total.currency)}
              </div>
            ))}
          </div>
        </div>

        <DialogFooter>
          <DialogClose asChild>
            <Button type="button" variant="outline">
              Yopish
            </Button>
          </DialogClose>
          <Button type="button" onClick={() => window.print()}>
            <Printer className="h-4 w-4" aria-hidden="true" />
            Chop etish (PDF)
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
