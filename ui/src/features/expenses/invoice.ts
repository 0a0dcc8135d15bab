import { billableAmountMinor, minorToFixed, secondsToHours } from "./money";

export const DEFAULT_CURRENCY = "UZS";

export interface InvoiceLine {
  label: string;
  durationSec: number;
  rateMinor: number;
  amountMinor: number;
  currency: string;
}

export interface CurrencyTotal {
  currency: string;
  amountMinor: number;
}

interface RatedProject {
  id: string;
  name: string;
  hourlyRate: number | null;
  currency: string | null;
}

interface BillableEntry {
  projectId: string | null;
  durationSec: number | null;
  isBillable: boolean;
}

/**
 * One line per project with a rate and billable time in the given entries, in
 * project list order. The amount is priced from the project's total, not per
 * entry, so rounding happens once.
 */
export function buildInvoiceLines(projects: readonly RatedProject[], entries: readonly BillableEntry[]): InvoiceLine[] {
  const lines: InvoiceLine[] = [];
  for (const project of projects) {
    const rate = project.hourlyRate;
    if (rate === null || !(rate > 0)) continue;
    let durationSec = 0;
    for (const entry of entries) {
      if (entry.isBillable && entry.projectId === project.id) durationSec += entry.durationSec ?? 0;
    }
    if (durationSec === 0) continue;
    lines.push({
      label: project.name,
      durationSec,
      rateMinor: rate,
      amountMinor: billableAmountMinor(durationSec, rate),
      currency: project.currency ?? DEFAULT_CURRENCY,
    });
  }
  return lines;
}

/** Sums per currency, in the order each currency first occurs among the lines. */
export function currencyTotals(lines: readonly InvoiceLine[]): CurrencyTotal[] {
  const sums = new Map<string, number>();
  for (const line of lines) sums.set(line.currency, (sums.get(line.currency) ?? 0) + line.amountMinor);
  return [...sums].map(([currency, amountMinor]) => ({ currency, amountMinor }));
}

export function csvField(text: string): string {
  return /[",\r\n]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

const CSV_HEADER = ["Loyiha", "Soat", "Tarif/soat", "Valyuta", "Summa"];

/** Rows joined by CRLF with no break after the last and no byte-order mark. */
export function buildInvoiceCsv(lines: readonly InvoiceLine[]): string {
  const rows: string[][] = [CSV_HEADER];
  for (const line of lines) {
    rows.push([
      line.label,
      secondsToHours(line.durationSec).toFixed(2),
      minorToFixed(line.rateMinor),
      line.currency,
      minorToFixed(line.amountMinor),
    ]);
  }
  for (const total of currencyTotals(lines)) {
    rows.push(["Jami", "", "", total.currency, minorToFixed(total.amountMinor)]);
  }
  return rows.map((row) => row.map(csvField).join(",")).join("\r\n");
}

/** The export's file name carries the UTC date of the moment given. */
export function invoiceFileName(now: Date = new Date()): string {
  return `faktura-${now.toISOString().slice(0, 10)}.csv`;
}
