import { useMemo, useState } from "react";
import { Notice } from "@/components/ui/notice";
import { PeriodStepper } from "@/components/ui/period-stepper";
import { addDays, dayLabel, eachDay, endOfWeek, startOfWeek } from "@/lib/dates";
import { formatDuration } from "@/lib/format";
import { useProjects } from "@/lib/use-projects";
import { buildTimesheet } from "./timesheet-sums";
import { useWeekEntries } from "./use-week-entries";

const STICKY = "sticky left-0 z-10";
const DAY_CELL = "px-3 py-3 text-center tabular text-muted-foreground";
const ROW_TOTAL = "bg-secondary/30 px-4 py-3 text-right tabular font-semibold";

const orDash = (seconds: number) => (seconds > 0 ? formatDuration(seconds) : "—");

export function TimesheetPage() {
  const [reference, setReference] = useState(() => new Date());
  const week = useWeekEntries(reference);
  const { data: projects } = useProjects(false);

  const monday = startOfWeek(reference);
  const sunday = endOfWeek(reference);
  const mondayTime = monday.getTime();
  const days = useMemo(() => eachDay(new Date(mondayTime), endOfWeek(new Date(mondayTime))), [mondayTime]);
  const entries = week.data;
  const table = useMemo(() => buildTimesheet(days, entries ?? [], projects), [days, entries, projects]);

  return (
    <div className="space-y-6">
      <div className="flex flex-wrap items-end justify-between gap-4">
        <div>
          <h1 className="text-2xl font-semibold tracking-tight">Timesheet</h1>
          <p className="text-sm text-muted-foreground">Haftalik kesim — loyiha × kun. Yacheykada jami soat.</p>
        </div>
        <PeriodStepper
          previousLabel="Oldingi hafta"
          nextLabel="Keyingi hafta"
          onStep={(direction) => setReference((d) => addDays(d, 7 * direction))}
          onToday={() => setReference(new Date())}
        >
          {monday.toLocaleDateString()} – {sunday.toLocaleDateString()}
        </PeriodStepper>
      </div>
      {week.isPending ? (
        <Notice>Yuklanmoqda...</Notice>
      ) : (
        <div className="overflow-x-auto rounded-lg border bg-card">
          <table className="w-full whitespace-nowrap text-sm">
            <thead>
              <tr className="border-b">
                <th className={`${STICKY} bg-card px-4 py-3 text-left font-medium text-muted-foreground`}>Loyiha</th>
                {days.map((day) => (
                  <th key={day.getTime()} className="px-3 py-3 text-center font-medium text-muted-foreground">
                    {dayLabel(day)}
                  </th>
                ))}
                <th className="bg-secondary/30 px-4 py-3 text-right font-medium">Jami</th>
              </tr>
            </thead>
            <tbody>
              {table.rows.length === 0 ? (
                <tr>
                  <td colSpan={9} className="px-4 py-10 text-center text-muted-foreground">
                    Loyiha yo'q. Avval Loyihalar sahifasida loyiha yarating.
                  </td>
                </tr>
              ) : (
                table.rows.map((row) => (
                  <tr key={row.project?.id ?? "no-project"} className="border-b last:border-b-0">
                    {row.project ? (
                      <td className={`${STICKY} bg-card px-4 py-3`}>
                        <div className="flex items-center gap-2">
                          <span
                            className="h-2.5 w-2.5 rounded-full"
                            style={{ backgroundColor: row.project.color }}
                            aria-hidden="true"
                          />
                          <span className="max-w-32 truncate font-medium" title={row.project.name}>
                            {row.project.name}
                          </span>
                        </div>
                      </td>
                    ) : (
                      <td className={`${STICKY} bg-card px-4 py-3 italic text-muted-foreground`}>Loyihasiz</td>
                    )}
                    {row.cells.map((seconds, i) => (
                      <td key={i} className={DAY_CELL}>
                        {orDash(seconds)}
                      </td>
                    ))}
                    <td className={ROW_TOTAL}>{orDash(row.total)}</td>
                  </tr>
                ))
              )}
            </tbody>
            <tfoot>
              <tr className="border-t bg-secondary/40">
                <td className={`${STICKY} bg-secondary/40 px-4 py-3 font-semibold`}>Kun jami</td>
                {table.dayTotals.map((seconds, i) => (
                  <td key={i} className="px-3 py-3 text-center tabular font-semibold">
                    {orDash(seconds)}
                  </td>
                ))}
                <td className="bg-primary/10 px-4 py-3 text-right tabular text-base font-semibold">
                  {formatDuration(table.weekTotal)}
                </td>
              </tr>
            </tfoot>
          </table>
        </div>
      )}
    </div>
  );
}
