import { useMemo, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { Button } from "@/components/ui/button";
import { Notice } from "@/components/ui/notice";
import { PageHeader } from "@/components/ui/page-header";
import { listEntriesInRange } from "@/lib/commands";
import { formatDuration } from "@/lib/format";
import { mergeClasses } from "@/lib/merge-classes";
import { queryKeys, shellQuery, utcDayKey, type ReportPeriod } from "@/lib/query-client";
import type { TimeEntry } from "@/lib/schemas";
import { useProjects } from "@/lib/use-projects";
import { useToday } from "@/lib/use-today";
import { ReportChart, ReportDayTable } from "./report-chart";
import { dayBuckets, projectShares, reportPeriods, reportRange, sharePercent, totalSeconds } from "./report-data";

const NO_ENTRIES: TimeEntry[] = [];

function periodDays(period: ReportPeriod): number {
  return reportPeriods.find((p) => p.key === period)?.days ?? 7;
}

function useReportEntries(period: ReportPeriod, today: Date) {
  return useQuery({
    queryKey: queryKeys.entriesReports(period, utcDayKey(today)),
    queryFn: shellQuery(NO_ENTRIES, () => {
      const { from, to } = reportRange(periodDays(period), today);
      return listEntriesInRange(from, to, 5000);
    }),
  });
}

export function ReportsPage() {
  const [period, setPeriod] = useState<ReportPeriod>("7d");
  const today = useToday();
  const entriesQuery = useReportEntries(period, today);
  const { data: projects } = useProjects(true);
  const entries = entriesQuery.data ?? NO_ENTRIES;

  const { buckets, from, shares, total } = useMemo(() => {
    const { from, to } = reportRange(periodDays(period), today);
    const buckets = dayBuckets(entries, from, to);
    return { buckets, from, shares: projectShares(entries, projects), total: totalSeconds(buckets) };
  }, [entries, projects, period, today]);

  return (
    <div className="space-y-6">
      <PageHeader title="Hisobotlar" description="Kunlik taqsimot va loyihalar kesimi.">
        <div className="text-right">
          <div className="text-xs uppercase tracking-wide text-muted-foreground">Jami</div>
          <div className="tabular text-xl font-semibold">{formatDuration(total)}</div>
        </div>
      </PageHeader>

      <div className="inline-flex rounded-md border bg-card p-1">
        {reportPeriods.map((p) => (
          <button
            key={p.key}
            type="button"
            aria-pressed={p.key === period}
            onClick={() => setPeriod(p.key)}
            className={mergeClasses(
              "rounded-sm px-3 py-1 text-xs transition-colors",
              p.key === period
                ? "bg-secondary font-medium text-foreground"
                : "text-muted-foreground hover:text-foreground",
            )}
          >
            {p.label}
          </button>
        ))}
      </div>

      {entriesQuery.isPending ? (
        <Notice>Yuklanmoqda...</Notice>
      ) : (
        <>
          <section className="space-y-3 rounded-lg border bg-card p-6">
            <h2 className="text-sm font-medium">Kunlik taqsimot</h2>
            <ReportChart buckets={buckets} />
            <ReportDayTable buckets={buckets} from={from} />
          </section>
          <section className="space-y-3 rounded-lg border bg-card p-6">
            <h2 className="text-sm font-medium">Loyihalar bo'yicha</h2>
            {shares.length === 0 ? (
              <p className="text-sm text-muted-foreground">Bu davrda yozuv yo'q.</p>
            ) : (
              <ul className="space-y-3">
                {shares.map((share, index) => (
                  <li key={`${share.projectId ?? ""}:${index}`} className="flex items-center gap-3 text-sm">
                    <span
                      aria-hidden="true"
                      className="h-3 w-3 shrink-0 rounded-full"
                      style={{ backgroundColor: share.color }}
                    />
                    <span className="flex-1 truncate">{share.name}</span>
                    <span className="tabular w-16 min-w-fit whitespace-nowrap text-right font-semibold">
                      {formatDuration(share.sec)}
                    </span>
                    <span className="tabular w-10 text-right text-xs text-muted-foreground">
                      {sharePercent(share.sec, total)}%
                    </span>
                  </li>
                ))}
              </ul>
            )}
          </section>
        </>
      )}

      <div className="flex justify-end">
        <Button variant="outline" disabled>
          CSV eksport (keyingi iteratsiya)
        </Button>
      </div>
    </div>
  );
}
