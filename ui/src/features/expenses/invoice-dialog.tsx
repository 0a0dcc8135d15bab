import { Printer } from "lucide-react";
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
import { formatDuration } from "@/lib/format";
import { currencyTotals, type InvoiceLine } from "./invoice";
import { formatMoney } from "./money";

export interface InvoiceDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  lines: InvoiceLine[];
  periodLabel: string;
}

export function InvoiceDialog({ open, onOpenChange, lines, periodLabel }: InvoiceDialogProps) {
  const totals = currencyTotals(lines);
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-lg">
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
          <table className="w-full border-collapse">
            <thead>
              <tr className="border-b text-left text-muted-foreground">
                <th className="py-2 font-medium">Loyiha</th>
                <th className="py-2 text-right font-medium">Soat</th>
                <th className="py-2 text-right font-medium">Tarif</th>
                <th className="py-2 text-right font-medium">Summa</th>
              </tr>
            </thead>
            <tbody>
              {lines.map((line, index) => (
                <tr key={`${line.label}:${index}`} className="border-b last:border-b-0">
                  <td className="py-2">{line.label}</td>
                  <td className="py-2 text-right tabular">{formatDuration(line.durationSec)}</td>
                  <td className="py-2 text-right tabular">{formatMoney(line.rateMinor, line.currency)}</td>
                  <td className="py-2 text-right tabular font-medium">
                    {formatMoney(line.amountMinor, line.currency)}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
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
