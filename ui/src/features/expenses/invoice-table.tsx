import { formatDuration } from "@/lib/format";
import { mergeClasses } from "@/lib/merge-classes";
import type { InvoiceLine } from "./invoice";
import { formatMoney } from "./money";

// The screen's table is roomier; the printed one keeps every figure in the text colour.
const LOOK = {
  screen: { table: "w-full text-sm", cell: "py-3", rate: "text-muted-foreground", amount: "font-semibold" },
  invoice: { table: "w-full border-collapse", cell: "py-2", rate: "", amount: "font-medium" },
} as const;

const HEADS = {
  screen: ["Billable", "Rate/soat", "Summa"],
  invoice: ["Soat", "Tarif", "Summa"],
} as const;

export function InvoiceTable({ lines, look }: { lines: readonly InvoiceLine[]; look: keyof typeof LOOK }) {
  const style = LOOK[look];
  // Figures never wrap, in the narrow invoice dialog above all, and keep a gap between them.
  const figure = (extra: string) => mergeClasses(style.cell, "whitespace-nowrap pl-3 text-right tabular", extra);
  return (
    <table className={style.table}>
      <thead>
        <tr className="border-b text-left text-muted-foreground">
          <th className="py-2 font-medium">Loyiha</th>
          {HEADS[look].map((head) => (
            <th key={head} className="py-2 text-right font-medium">
              {head}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {lines.map((line, index) => (
          <tr key={`${line.label}:${index}`} className="border-b last:border-b-0">
            <td className={style.cell}>{line.label}</td>
            <td className={figure("")}>{formatDuration(line.durationSec)}</td>
            <td className={figure(style.rate)}>{formatMoney(line.rateMinor, line.currency)}</td>
            <td className={figure(style.amount)}>{formatMoney(line.amountMinor, line.currency)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
