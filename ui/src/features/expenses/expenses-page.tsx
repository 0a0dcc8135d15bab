import { useMemo, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { Download, FileText } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/ui/card";
import { Notice } from "@/components/ui/notice";
import { PageHeader } from "@/components/ui/page-header";
import { listEntriesInRange } from "@/lib/commands";
import { endOfWeek, startOfWeek } from "@/lib/dates";
import { queryKeys, shellQuery, utcDayKey } from "@/lib/query-client";
import type { TimeEntry } from "@/lib/schemas";
import { useProjects } from "@/lib/use-projects";
import { useToday } from "@/lib/use-today";
import { DownloadNotice, useDownloadNotice } from "./download-notice";
import { downloadText } from "./download-text";
import { buildInvoiceCsv, buildInvoiceLines, currencyTotals, invoiceFileName } from "./invoice";
import { InvoiceDialog } from "./invoice-dialog";
import { InvoiceTable } from "./invoice-table";
import { formatMoney } from "./money";

const NO_ENTRIES: TimeEntry[] = [];

function useExpensesWeekEntries(today: Date) {
  const monday = startOfWeek(today);
  const query = useQuery({
    queryKey: queryKeys.entriesExpensesWeek(utcDayKey(monday)),
    queryFn: shellQuery(NO_ENTRIES, () => listEntriesInRange(monday, endOfWeek(today), 2000)),
  });
  return query.data ?? NO_ENTRIES;
}

export function weekPeriodLabel(now: Date = new Date()): string {
  return `${startOfWeek(now).toLocaleDateString()} \u2013 ${endOfWeek(now).toLocaleDateString()}`;
}

export function ExpensesPage() {
  const today = useToday();
  const entries = useExpensesWeekEntries(today);
  const { data: projects } = useProjects(true);
  const [invoiceOpen, setInvoiceOpen] = useState(false);
  const [invoiceButton, setInvoiceButton] = useState<HTMLButtonElement | null>(null);
  const lines = useMemo(() => buildInvoiceLines(projects, entries), [projects, entries]);
  const totals = currencyTotals(lines);
  const empty = lines.length === 0;

  const download = useDownloadNotice();

  const exportCsv = () => {
    download.clear();
    downloadText(invoiceFileName(new Date()), buildInvoiceCsv(lines), "text/csv;charset=utf-8");
  };

  return (
    <div className="space-y-6">
      <PageHeader
        title="Xarajatlar"
        description="Joriy hafta billable soatlari × tarif. CSV yoki PDF faktura eksport qiling."
      >
        <div className="flex items-center gap-2">
          <Button variant="outline" disabled={empty} onClick={exportCsv}>
            <Download className="h-4 w-4" aria-hidden="true" />
            CSV
          </Button>
          <Button ref={setInvoiceButton} disabled={empty} onClick={() => setInvoiceOpen(true)}>
            <FileText className="h-4 w-4" aria-hidden="true" />
            Faktura
          </Button>
        </div>
      </PageHeader>

      <DownloadNotice notice={download.notice} />

      {empty ? (
        <Notice>
          Joriy haftada billable soat topilmadi. Loyihaga tarif (hourly rate) belgilang va yozuvlarni billable qiling.
        </Notice>
      ) : (
        <>
          <Card>
            <CardHeader>
              <CardTitle className="text-base">Joriy hafta</CardTitle>
            </CardHeader>
            <CardContent>
              <InvoiceTable lines={lines} look="screen" />
            </CardContent>
          </Card>
          <Card>
            <CardHeader>
              <CardTitle className="text-base">Jami</CardTitle>
            </CardHeader>
            <CardContent>
              <ul className="space-y-1">
                {totals.map((total) => (
                  <li key={total.currency} className="tabular text-lg font-semibold">
                    {formatMoney(total.amountMinor, total.currency)}
                  </li>
                ))}
              </ul>
            </CardContent>
          </Card>
        </>
      )}

      <InvoiceDialog
        open={invoiceOpen}
        onOpenChange={setInvoiceOpen}
        lines={lines}
        periodLabel={weekPeriodLabel(today)}
        returnFocusTo={invoiceButton}
      />
    </div>
  );
}
