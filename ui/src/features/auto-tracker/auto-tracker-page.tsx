import { useMemo } from "react";
import { useQuery } from "@tanstack/react-query";
import { Notice } from "@/components/ui/notice";
import { PageHeader } from "@/components/ui/page-header";
import { listActivitySnapshots } from "@/lib/commands";
import { endOfDay } from "@/lib/dates";
import { formatDuration } from "@/lib/format";
import { mergeClasses } from "@/lib/merge-classes";
import { queryKeys, shellQuery, utcDayKey } from "@/lib/query-client";
import type { ActivitySnapshot } from "@/lib/schemas";
import { useToday } from "@/lib/use-today";
import { activityTotals, groupBarClass, groupByProcess, groupShare } from "./activity-groups";

const NO_SNAPSHOTS: ActivitySnapshot[] = [];

function Figure({ caption, value, muted = false }: { caption: string; value: string; muted?: boolean }) {
  return (
    <div className="text-right">
      <div className="text-xs uppercase tracking-wide text-muted-foreground">{caption}</div>
      <div className={mergeClasses("tabular text-xl font-semibold", muted && "text-muted-foreground")}>{value}</div>
    </div>
  );
}

export function AutoTrackerPage() {
  const today = useToday();
  const query = useQuery({
    queryKey: queryKeys.activityToday(utcDayKey(today)),
    queryFn: shellQuery(NO_SNAPSHOTS, () => listActivitySnapshots(today, endOfDay(today), 2000)),
  });
  const snapshots = query.data ?? NO_SNAPSHOTS;
  const groups = useMemo(() => groupByProcess(snapshots), [snapshots]);
  const totals = activityTotals(groups);

  return (
    <div className="space-y-6">
      <PageHeader title="Auto-tracker" description="Fonda yig'ilgan faol oyna snapshotlari. Bugun.">
        <div className="flex gap-6">
          <Figure caption="Faol vaqt" value={formatDuration(totals.active)} />
          <Figure caption="Idle" value={formatDuration(totals.idle)} muted />
        </div>
      </PageHeader>

      {query.isPending ? (
        <Notice>Yuklanmoqda...</Notice>
      ) : groups.length === 0 ? (
        <Notice>
          <p>Bugun snapshot yo'q.</p>
          <p className="mt-2 text-xs">Auto-tracker default'da o'chirilgan. Settings'dan yoqing (keyingi iteratsiya).</p>
        </Notice>
      ) : (
        <ul className="rounded-lg border bg-card">
          {groups.map((group) => {
            const share = groupShare(group, totals.all);
            return (
              <li key={group.process} className="flex flex-col gap-1 border-b px-4 py-3 last:border-b-0">
                <div className="flex items-center gap-3">
                  <span className="flex-1 truncate text-sm font-medium">{group.process}</span>
                  <span className="tabular text-sm">{formatDuration(group.total)}</span>
                  <span className="tabular w-10 text-right text-xs text-muted-foreground">{share}%</span>
                </div>
                <div className="h-1 overflow-hidden rounded-full bg-secondary">
                  <div
                    data-testid="share-bar"
                    className={mergeClasses("h-full rounded-full", groupBarClass(group))}
                    style={{ width: `${share}%` }}
                  />
                </div>
                <div className="truncate text-xs text-muted-foreground">{group.lastTitle}</div>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
