import { useMemo, useState } from "react";
import { Notice } from "@/components/ui/notice";
import { PageHeader } from "@/components/ui/page-header";
import { PeriodStepper } from "@/components/ui/period-stepper";
import { addDays, dayLabel, eachDay, endOfWeek, startOfWeek } from "@/lib/dates";
import { formatDuration } from "@/lib/format";
import { useProjects } from "@/lib/use-projects";
import { useToday } from "@/lib/use-today";
import { buildTimesheet } from "./timesheet-sums";
import { useWeekEntries } from "./use-week-entries";

const STICKY = "sticky left-0 z-10";
// The totals stay in view on the right as the project names do on the left. Sticky cells are
// opaque (their tint is laid over the card's colour), so no scrolled cell shows through them.
const STICKY_END = "sticky right-0 z-10 bg-card";
const TOTAL_TINT = "bg-[linear-gradient(hsl(var(--secondary)/0.3),hsl(var(--secondary)/0.3))]";
const FOOT_TINT = "bg-[linear-gradient(hsl(var(--secondary)/0.4),hsl(var(--secondary)/0.4))]";
const WEEK_TINT =
  "bg-[linear-gradient(hsl(var(--primary)/0.1),hsl(var(--primary)/0.1)),linear-gradient(hsl(var(--secondary)/0.4),hsl(var(--secondary)/0.4))]";
const NAME_BOX =
  "grid min-w-32 before:invisible before:col-start-1 before:row-start-1 before:h-0 before:whitespace-normal before:break-all before:content-[attr(data-name)]";
const DAY_CELL = "px-3 py-3 text-center tabular text-muted-foreground";
const ROW_TOTAL = `${STICKY_END} ${TOTAL_TINT} px-4 py-3 text-right tabular font-semibold`;

const orDash = (seconds: number) => (seconds > 0 ? formatDuration(seconds) : "—");

export function TimesheetPage() {
  const today = useToday();
  // Null while this week is shown: it then follows the clock into the next week.
  const [picked, setPicked] = useState<Date | null>(null);
  const reference = picked ?? today;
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
      <PageHeader title="Timesheet" description="Haftalik kesim — loyiha × kun. Yacheykada jami soat.">
        <PeriodStepper
          previousLabel="Oldingi hafta"
          nextLabel="Keyingi hafta"
          onStep={(direction) => {
            const next = addDays(reference, 7 * direction);
            setPicked(startOfWeek(next).getTime() === startOfWeek(today).getTime() ? null : next);
          }}
          onToday={() => setPicked(null)}
        >
          {monday.toLocaleDateString()} – {sunday.toLocaleDateString()}
        </PeriodStepper>
      </PageHeader>
      {week.isPending ? (
        <Notice>Yuklanmoqda...</Notice>
      ) : (
        // Scrolls sideways at narrow widths with nothing in it to focus: a named stop of the Tab
        // key of its own, so the arrow keys bring Saturday and Sunday into view.
        <div
          role="region"
          aria-label="Haftalik jadval"
          tabIndex={0}
          className="overflow-x-auto rounded-lg border bg-card outline-none focus-visible:ring-2 focus-visible:ring-ring"
        >
          <table className="w-full whitespace-nowrap text-sm">
            <thead>
              <tr className="border-b">
                <th className={`${STICKY} bg-card px-4 py-3 text-left font-medium text-muted-foreground`}>Loyiha</th>
                {days.map((day) => (
                  <th key={day.getTime()} className="px-3 py-3 text-center font-medium text-muted-foreground">
                    {dayLabel(day)}
                  </th>
                ))}
                <th className={`${STICKY_END} ${TOTAL_TINT} px-4 py-3 text-right font-medium`}>Jami</th>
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
                            className="h-2.5 w-2.5 shrink-0 rounded-full"
                            style={{ backgroundColor: row.project.color }}
                            aria-hidden="true"
                          />
                          {/* An unseen copy of the name (::before) asks for its full width where the card
                              has room; the name itself takes what the column got, down to 8rem, and is cut. */}
                          <span className={NAME_BOX} data-name={row.project.name}>
                            <span
                              className="col-start-1 row-start-1 truncate font-medium [contain:inline-size]"
                              title={row.project.name}
                            >
                              {row.project.name}
                            </span>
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
                <td className={`${STICKY} bg-card ${FOOT_TINT} px-4 py-3 font-semibold`}>Kun jami</td>
                {table.dayTotals.map((seconds, i) => (
                  <td key={i} className="px-3 py-3 text-center tabular font-semibold">
                    {orDash(seconds)}
                  </td>
                ))}
                <td className={`${STICKY_END} ${WEEK_TINT} px-4 py-3 text-right tabular text-base font-semibold`}>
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
